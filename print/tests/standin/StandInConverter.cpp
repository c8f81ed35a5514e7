// A converter program for the tests that misbehaves as its input asks, started and bounded
// as the metafile converter is: "spin" runs without end, "eat" takes memory without end,
// "crash" aborts, "flood" writes more than any result taken, "refuse" refuses, "sleep N"
// sleeps N milliseconds and gives the lines that follow, "svg N" gives an SVG document of
// about N bytes; anything else converts to itself twice.

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#include "print/converter/ConverterProcess.h"

namespace {

QByteArray misbehave(const QByteArray& input, QString& error)
{
    if (input.startsWith("spin")) {
        std::atomic<unsigned long> turns{0};
        for (;;)
            turns.fetch_add(1, std::memory_order_relaxed);
    }
    if (input.startsWith("eat")) {
        std::vector<QByteArray> eaten;
        for (;;)
            eaten.emplace_back(16 << 20, 'x');
    }
    if (input.startsWith("crash"))
        std::abort();
    if (input.startsWith("flood"))
        return QByteArray(8 << 20, '<');
    if (input.startsWith("refuse")) {
        error = QStringLiteral("読めません。");
        return {};
    }
    if (input.startsWith("sleep ")) {
        const qsizetype lineEnd = input.indexOf('\n');
        QThread::msleep(input.mid(6, lineEnd - 6).toULong());
        return lineEnd < 0 ? QByteArray() : input.mid(lineEnd + 1);
    }
    if (input.startsWith("svg ")) {
        const QByteArray head = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><!--";
        const QByteArray tail = "--><rect width=\"10\" height=\"10\"/></svg>";
        const qsizetype size = input.mid(4).trimmed().toLongLong();
        return head + QByteArray(std::max<qsizetype>(0, size - head.size() - tail.size()), 'x') + tail;
    }
    return input + input;
}

ConvertFunction anyKind(const QByteArray&)
{
    return misbehave;
}

} // namespace

int main(int argc, char** argv)
{
    return RunConverterProcess(argc, argv, anyKind);
}
