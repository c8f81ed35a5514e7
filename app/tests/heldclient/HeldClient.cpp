// A library in the database client's place that has its functions but hands out no master.
// Where QX_TEST_CLIENT_GATE names a pipe, its initialisation (run by the dynamic loader,
// under the loader's lock) waits until someone writes into that pipe: a client that loads
// as slowly as a test wants.

#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void waitForTheGate()
{
    const char* gate = std::getenv("QX_TEST_CLIENT_GATE");
    if (!gate)
        return;
    const int fd = ::open(gate, O_RDONLY); // a pipe: opening waits for a writer
    if (fd < 0)
        return;
    char c = 0;
    while (::read(fd, &c, 1) < 0) {
    }
    ::close(fd);
}

} // namespace

extern "C" void* fb_get_master_interface()
{
    return nullptr;
}

extern "C" long isc_sqlcode(const long*)
{
    return 0;
}
