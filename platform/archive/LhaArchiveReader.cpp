// The reading half of LhaArchive.h, on liblhasa.

#include "platform/archive/LhaArchive.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/archive/Crc16.h"
#include "platform/text/FileUtil.h"

extern "C" {
#include <lhasa.h>
}

namespace {

// Owns the liblhasa handles of one call. The reader stays null when the file cannot be opened, so
// callers need to test only that field.
struct Archive
{
    LHAInputStream* stream = nullptr;
    LHAReader* reader = nullptr;

    explicit Archive(const QString& path)
    {
        QByteArray name = QFile::encodeName(path);
        stream = lha_input_stream_from(name.data());
        if (stream)
            reader = lha_reader_new(stream);
    }
    ~Archive()
    {
        // The reader goes first because it was made on the stream and reads through it.
        if (reader)
            lha_reader_free(reader);
        if (stream)
            lha_input_stream_free(stream);
    }
    // A copy would hold the same two handles and free them a second time.
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
};

// liblhasa drops ".." parts and leaves an empty path where a folder header had only
// those, so any path at all, even an empty one, refuses the member.
bool isPlainMember(const LHAFileHeader* h, const QByteArray& member)
{
    return h->path == nullptr
        && h->filename != nullptr && member == h->filename
        && h->symlink_target == nullptr
        && std::strcmp(h->compress_method, LHA_COMPRESS_TYPE_DIR) != 0;
}

} // namespace

const char* const kLhaDamaged = "書庫が壊れています。";
const char* const kLhaWrongMember = "書庫に展開できないファイルが含まれています。";
const char* const kLhaNoSpace = "展開先の空き容量が足りません。";
const char* const kLhaNoFolder = "展開先のフォルダがありません。";
const char* const kLhaWriteFailed = "展開したファイルを書き込めません。";
const char* const kLhaTooLarge = "展開後のファイルが受け取れる大きさを超えています。";

// Decodes every member without writing it and stops at the first one that fails. A file that
// cannot be opened fails too.
bool CheckLhaArchive(const QString& archive)
{
    Archive a(archive);
    if (!a.reader)
        return false;
    // The loop also ends at once, with nothing refused, when no header is found, so the count is
    // what tells an empty file from a sound archive.
    int members = 0;
    while (lha_reader_next_file(a.reader) != nullptr) {
        if (!lha_reader_check(a.reader, nullptr, nullptr))
            return false;
        ++members;
    }
    return members > 0;
}

namespace {

// Decodes the current member into `out`: no byte past its stated size is written,
// and the whole stated size must come with the header's CRC.
bool decodeInto(LHAReader* reader, const LHAFileHeader* h, QFile& out)
{
    std::vector<unsigned char> buffer(64 * 1024);
    quint64 written = 0;
    uint16_t crc = 0;
    for (;;) {
        const size_t got = lha_reader_read(reader, buffer.data(), buffer.size());
        // Zero means the end of the data or a decoding error alike; the length and CRC comparison
        // after the loop tells them apart.
        if (got == 0)
            break;
        // Tested before the write, so a chunk that would pass the stated size is dropped whole.
        // With 100000 bytes stated, a first chunk of 65536 passes and the next may bring at most
        // 34464.
        if (written + got > h->length)
            return false;
        crc = LhaCrc16(crc, buffer.data(), got);
        if (out.write(reinterpret_cast<const char*>(buffer.data()), qint64(got)) != qint64(got))
            return false;
        written += got;
    }
    // The flush must precede fsync, which can only push out what has already left QFile's own
    // buffer.
    return written == h->length && crc == h->crc && out.flush() && ::fsync(out.handle()) == 0;
}

// Returns false in every case, so a refusal is a single return statement; a null failure just
// drops the text.
bool fail(QString* failure, const char* text)
{
    if (failure)
        *failure = QString::fromUtf8(text);
    return false;
}

} // namespace

bool ExtractLhaMember(const QString& archive, const QString& folder, const QString& member, quint64 maxLength,
                      QString* failure)
{
    const QByteArray wanted = QFile::encodeName(member);
    // The name becomes the last part of the target path, so anything that could lead out of the
    // folder is refused before the archive is opened.
    if (wanted.isEmpty() || wanted.contains('/') || wanted == "." || wanted == "..")
        return fail(failure, kLhaWrongMember);
    const QDir dir(folder);
    if (!dir.exists())
        return fail(failure, kLhaNoFolder);

    Archive a(archive);
    if (!a.reader)
        return fail(failure, kLhaDamaged);
    LHAFileHeader* h = lha_reader_next_file(a.reader);
    if (h == nullptr)
        return fail(failure, kLhaDamaged);
    if (!isPlainMember(h, wanted))
        return fail(failure, kLhaWrongMember);
    // The limit is inclusive: with a limit of 11, a member stating 11 bytes passes and one stating
    // 12 does not.
    if (h->length > maxLength)
        return fail(failure, kLhaTooLarge);
    if (h->length > SpaceForWriting(folder))
        return fail(failure, kLhaNoSpace);

    // Made in the destination folder so that the rename below stays on one file system. Until
    // auto-remove is turned off, any return deletes it.
    QTemporaryFile temp(dir.filePath(QStringLiteral(".lha-XXXXXX")));
    if (!temp.open())
        return fail(failure, kLhaWriteFailed);
    // Bad data leaves the file's error at NoError, while a refused write sets it, and that chooses
    // the message.
    if (!decodeInto(a.reader, h, temp))
        return fail(failure, temp.error() == QFileDevice::NoError ? kLhaDamaged : kLhaWriteFailed);
    if (lha_reader_next_file(a.reader) != nullptr)
        return fail(failure, kLhaWrongMember); // only the one member may travel
    // Owner and mode from the archive's header do not count here.
    const QByteArray tempName = QFile::encodeName(temp.fileName());
    if (::fchmod(temp.handle(), S_IRUSR | S_IWUSR) != 0)
        return fail(failure, kLhaWriteFailed);
    const QByteArray target = QFile::encodeName(dir.filePath(member));
    // The system call replaces an existing file of that name in one step, where QFile's own rename
    // refuses to overwrite.
    if (::rename(tempName.constData(), target.constData()) != 0)
        return fail(failure, kLhaWriteFailed);
    temp.setAutoRemove(false);
    return true;
}
