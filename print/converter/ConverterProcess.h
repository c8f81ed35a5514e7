#pragma once
// The converter program's side of a bounded conversion (see print/BoundedConversion.h):
// a program of its own, started with exec by the program that prints, so that the
// libraries it loads never meet a lock another thread of the printing program held.
// It ends with the process that started it, takes no more memory and processor time
// than it was given, reads the metafile from its standard input and writes the result
// (or its reason for refusing) to its standard output.

#include <QByteArray>
#include <QString>

#include <unistd.h>

#include <cerrno>

// The converter's result, or its reason for failing: empty output with a reason.
using ConvertFunction = QByteArray (*)(const QByteArray& input, QString& error);

// Exit codes of the converter program.
enum ConverterExit { kConverterDone = 0, kConverterRefused = 1, kConverterUsage = 2, kConverterNoMemory = 3 };

// The arguments the converter program takes: the kind of metafile ("wmf" or "emf"), the
// id of the process that starts it, the address space it may add to what it has at
// start and its processor seconds.
constexpr int kConverterArguments = 5;

// Writes all the bytes to the descriptor, through interruptions; false when it cannot.
inline bool WriteAll(int fd, const QByteArray& bytes)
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

// Runs the program's conversion: argv as above; convert gets the kind's converter.
// Returns the exit code.
int RunConverterProcess(int argc, char** argv, ConvertFunction (*converterOf)(const QByteArray& kind));
