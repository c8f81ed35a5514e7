#include "print/converter/ConverterProcess.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "print/AddressSpace.h"

namespace {

QByteArray readAll(int fd)
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return bytes;
        bytes.append(buffer, n);
    }
}

bool limitSelf(qint64 extraBytes, int cpuSeconds)
{
    rlimit memory{};
    getrlimit(RLIMIT_AS, &memory);
    const rlim_t room = rlim_t(AddressSpaceInUse() + extraBytes);
    memory.rlim_cur = memory.rlim_cur == RLIM_INFINITY ? room : std::min(memory.rlim_cur, room);
    memory.rlim_max = memory.rlim_cur;
    const rlimit cpu{rlim_t(cpuSeconds), rlim_t(cpuSeconds) + 1};
    // A converter ended by a signal leaves no core file in the folder it was started in.
    const rlimit core{0, 0};
    return setrlimit(RLIMIT_AS, &memory) == 0 && setrlimit(RLIMIT_CPU, &cpu) == 0 && setrlimit(RLIMIT_CORE, &core) == 0;
}

} // namespace

int RunConverterProcess(int argc, char** argv, ConvertFunction (*converterOf)(const QByteArray& kind))
{
    if (argc != kConverterArguments)
        return kConverterUsage;
    // Killed with the process that started it, even when that one is killed itself; a
    // parent gone before the signal was asked for is seen as a parent not the one named.
    bool parentOk = false;
    const pid_t parent = pid_t(QByteArray(argv[2]).toLong(&parentOk));
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || !parentOk || ::getppid() != parent)
        return kConverterUsage;
    bool bytesOk = false;
    bool cpuOk = false;
    const qint64 extraBytes = QByteArray(argv[3]).toLongLong(&bytesOk);
    const int cpuSeconds = QByteArray(argv[4]).toInt(&cpuOk);
    const ConvertFunction convert = converterOf(QByteArray(argv[1]));
    if (!bytesOk || !cpuOk || extraBytes <= 0 || cpuSeconds <= 0 || !convert)
        return kConverterUsage;
    if (!limitSelf(extraBytes, cpuSeconds))
        return kConverterNoMemory;
    int code = kConverterNoMemory;
    try {
        QString error;
        const QByteArray output = convert(readAll(STDIN_FILENO), error);
        code = output.isEmpty() ? kConverterRefused : kConverterDone;
        if (!WriteAll(STDOUT_FILENO, output.isEmpty() ? error.toUtf8() : output))
            code = kConverterNoMemory;
    } catch (const std::bad_alloc&) {
        code = kConverterNoMemory;
    }
    return code;
}
