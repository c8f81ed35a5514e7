#include "print/BoundedConversion.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/text/FileIdentity.h"
#include "print/converter/ConverterProcess.h"

extern char** environ;

namespace {

// The converter is installed with the program: a regular file of one name, of the owner
// of the running program, that no other account can change, in a folder of that owner or of
// the system in which no other account can replace it. A build made under umask 002 in the
// owner's private group passes (see WritableByOthers).
bool isInstalledWithThisProgram(const QString& program)
{
    struct stat self {};
    struct stat file {};
    struct stat folder {};
    const QByteArray name = QFile::encodeName(program);
    const QByteArray dir = QFile::encodeName(QFileInfo(program).canonicalPath()); // links resolved
    return ::stat("/proc/self/exe", &self) == 0
           && ::lstat(name.constData(), &file) == 0 && !dir.isEmpty() && ::lstat(dir.constData(), &folder) == 0
           && S_ISREG(file.st_mode) && file.st_nlink == 1 && file.st_uid == self.st_uid
           && !WritableByOthers(file, name.constData()) && (folder.st_uid == self.st_uid || folder.st_uid == 0)
           && OthersCannotRenameIn(folder, dir.constData());
}

// The input as a file of memory, so that the converter reads it whole while this side
// only reads the result.
int inputFile(const QByteArray& input)
{
    const int fd = ::memfd_create("metafile", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    if (!WriteAll(fd, input) || ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Starts the converter with input on its standard input and output as its standard
// output, signals at their defaults and none blocked, and no other descriptor.
pid_t spawn(const QString& program, const QByteArray& kind, int input, int output, const ConversionBounds& bounds)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    const QByteArray path = QFile::encodeName(program);
    const QByteArray parent = QByteArray::number(::getpid());
    const QByteArray bytes = QByteArray::number(bounds.Bytes);
    const QByteArray cpu = QByteArray::number(bounds.CpuSeconds);
    char* const argv[kConverterArguments + 1] = {const_cast<char*>(path.constData()), const_cast<char*>(kind.constData()),
                                                 const_cast<char*>(parent.constData()), const_cast<char*>(bytes.constData()),
                                                 const_cast<char*>(cpu.constData()), nullptr};
    pid_t pid = -1;
    if (posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO) == 0
        && posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO) == 0
        && posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0
        && posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0
        && posix_spawnattr_setsigmask(&attributes, &none) == 0 && posix_spawnattr_setsigdefault(&attributes, &all) == 0
        && posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0
        && posix_spawn(&pid, path.constData(), &actions, &attributes, argv, environ) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace

QString ProgramBesideThisOne(const QString& name)
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath() + QLatin1Char('/') + name;
}

ConversionResult RunBoundedConversion(const QString& program, const QByteArray& kind, const QByteArray& input,
                                      const ConversionBounds& bounds)
{
    ConversionResult result;
    if (!isInstalledWithThisProgram(program)) {
        result.Error = QStringLiteral("図を変換するプログラム %1 がないか、ほかのアカウントが変えられる場所にあるため、使いません。")
                           .arg(program);
        return result;
    }
    const int in = inputFile(input);
    int pipeFds[2];
    if (in < 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        if (in >= 0)
            ::close(in);
        result.Error = QStringLiteral("変換のためのファイルを作れません。");
        return result;
    }
    // The converter dies with the thread that starts it; this thread waits for it below.
    const pid_t pid = spawn(program, kind, in, pipeFds[1], bounds);
    ::close(in);
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        result.Error = QStringLiteral("変換のためのプロセスを作れません。");
        return result;
    }
    result.End = ConversionEnd::OverBounds;
    // The converter is ended and reaped and the pipe closed however this returns, memory
    // running out while the output is taken included; one that closed its output but does
    // not end is ended at the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bounds.Milliseconds);
    bool whole = false;
    int status = 0;
    struct Child
    {
        pid_t Pid;
        int Fd;
        std::chrono::steady_clock::time_point Deadline;
        const bool& Whole;
        int& Status;
        ~Child()
        {
            ::close(Fd);
            pid_t ended = 0;
            while (Whole && ended <= 0 && std::chrono::steady_clock::now() < Deadline) {
                ended = ::waitpid(Pid, &Status, WNOHANG);
                if (ended < 0 && errno != EINTR)
                    break;
                if (ended <= 0)
                    ::usleep(2000);
            }
            if (ended > 0)
                return;
            ::kill(Pid, SIGKILL);
            while (::waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
            }
            Status = -1; // killed here, whatever it was doing
        }
    };
    QByteArray output;
    {
        const Child child{pid, pipeFds[0], deadline, whole, status};
        // The converter's output until it closes the pipe, within the waiting time and size.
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
    if (!whole || status == -1 || !WIFEXITED(status))
        return result;
    if (WEXITSTATUS(status) == kConverterDone) {
        result.End = ConversionEnd::Done;
        result.Output = output;
    } else if (WEXITSTATUS(status) == kConverterRefused) {
        result.End = ConversionEnd::Failed;
        result.Error = QString::fromUtf8(output);
    }
    return result;
}
