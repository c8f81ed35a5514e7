#include "print/BoundedConversion.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>

#include "print/AddressSpace.h"

namespace {

// Exit codes of the child.
constexpr int kConverted = 0;
constexpr int kRefused = 1;
constexpr int kNoMemory = 3;

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

[[noreturn]] void runChild(int fd, const Conversion& convert, const QByteArray& input, const ConversionBounds& bounds)
{
    rlimit memory{};
    getrlimit(RLIMIT_AS, &memory);
    const rlim_t room = rlim_t(AddressSpaceInUse() + bounds.Bytes);
    memory.rlim_cur = memory.rlim_cur == RLIM_INFINITY ? room : std::min(memory.rlim_cur, room);
    memory.rlim_max = memory.rlim_cur;
    const rlimit cpu{rlim_t(bounds.CpuSeconds), rlim_t(bounds.CpuSeconds) + 1};
    if (setrlimit(RLIMIT_AS, &memory) != 0 || setrlimit(RLIMIT_CPU, &cpu) != 0)
        _exit(kNoMemory);
    int code = kNoMemory;
    try {
        QString error;
        const QByteArray output = convert(input, error);
        code = output.isEmpty() ? kRefused : kConverted;
        if (!writeAll(fd, output.isEmpty() ? error.toUtf8() : output))
            code = kNoMemory;
    } catch (const std::bad_alloc&) {
        code = kNoMemory;
    }
    _exit(code);
}

} // namespace

ConversionResult RunBoundedConversion(const Conversion& convert, const QByteArray& input,
                                      const ConversionBounds& bounds)
{
    ConversionResult result;
    result.End = ConversionEnd::OverBounds;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.End = ConversionEnd::Failed;
        result.Error = QStringLiteral("変換のためのパイプを作れません。");
        return result;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        runChild(pipeFds[1], convert, input, bounds);
    }
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        result.End = ConversionEnd::Failed;
        result.Error = QStringLiteral("変換のためのプロセスを作れません。");
        return result;
    }
    // The child is ended and reaped and the pipe closed however this returns, memory
    // running out while the output is taken included.
    bool whole = false;
    int status = 0;
    struct Child
    {
        pid_t Pid;
        int Fd;
        const bool& Whole;
        int& Status;
        ~Child()
        {
            ::close(Fd);
            if (!Whole)
                ::kill(Pid, SIGKILL);
            while (::waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
            }
        }
    };
    QByteArray output;
    {
        const Child child{pid, pipeFds[0], whole, status};
        // The child's output until it closes the pipe, within the waiting time and size.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bounds.Milliseconds);
        char buffer[65536];
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd ready{pipeFds[0], POLLIN, 0};
            const int polled = ::poll(&ready, 1, int(left.count()));
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled <= 0)
                break;
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                whole = n == 0;
                break;
            }
            if (output.size() + n > bounds.OutputBytes)
                break;
            output.append(buffer, n);
        }
    }
    if (!whole || !WIFEXITED(status))
        return result;
    if (WEXITSTATUS(status) == kConverted) {
        result.End = ConversionEnd::Done;
        result.Output = output;
    } else if (WEXITSTATUS(status) == kRefused) {
        result.End = ConversionEnd::Failed;
        result.Error = QString::fromUtf8(output);
    }
    return result;
}
