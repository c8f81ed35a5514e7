// Preloaded into a test's child: flock fails with ENOLCK, as it does on an NFS share whose
// lock service does not answer.
#include <cerrno>

extern "C" __attribute__((visibility("default"))) int flock(int, int)
{
    errno = ENOLCK;
    return -1;
}
