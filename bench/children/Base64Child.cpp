// One Base64 conversion of a file for Base64Benchmark, a program of its own that loads
// Qt Core only, so that its start-up is as small as coreutils' base64's:
//   Base64Child --encode|--decode <in> <out>

#include <cstring>

#include <QByteArray>
#include <QFile>

#include "exchange/relay/TxPzConv.h"

namespace {

// Converts the file in pieces of whole groups (3 bytes to encode, 4 characters to
// decode), as base64 streams its input: the result is the same as of one call on the
// whole file, and both sides keep the same small amount of memory.
int convertOnce(bool encode, const QString& from, const QString& to)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    const TxPzConv conv;
    const qint64 piece = (encode ? 3 : 4) * 64 * 1024;
    QByteArray bytes(piece, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(bytes.data(), piece);
        if (got < 0)
            return 1;
        if (got == 0)
            return 0;
        const QByteArray part = QByteArray::fromRawData(bytes.constData(), got);
        const QByteArray result = encode ? conv.EncodeBase64(part) : conv.DecodeBase64(part);
        if (out.write(result) != result.size())
            return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "--encode") != 0 && std::strcmp(argv[1], "--decode") != 0))
        return 2;
    return convertOnce(std::strcmp(argv[1], "--encode") == 0, QFile::decodeName(argv[2]), QFile::decodeName(argv[3]));
}
