// The reading half of LhaArchive.h, on liblhasa.

#include "platform/archive/LhaArchive.h"

#include <cstring>
#include <memory>

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <lhasa.h>
}

namespace {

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
        if (reader)
            lha_reader_free(reader);
        if (stream)
            lha_input_stream_free(stream);
    }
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

bool CheckLhaArchive(const QString& archive)
{
    Archive a(archive);
    if (!a.reader)
        return false;
    int members = 0;
    while (lha_reader_next_file(a.reader) != nullptr) {
        if (!lha_reader_check(a.reader, nullptr, nullptr))
            return false;
        ++members;
    }
    return members > 0;
}

bool ExtractLhaMember(const QString& archive, const QString& folder, const QString& member)
{
    const QByteArray wanted = QFile::encodeName(member);
    if (wanted.isEmpty() || wanted.contains('/') || wanted == "." || wanted == "..")
        return false;
    const QDir dir(folder);
    if (!dir.exists())
        return false;

    Archive a(archive);
    if (!a.reader)
        return false;
    LHAFileHeader* h = lha_reader_next_file(a.reader);
    if (h == nullptr || !isPlainMember(h, wanted))
        return false;

    QTemporaryFile temp(dir.filePath(QStringLiteral(".lha-XXXXXX")));
    if (!temp.open())
        return false;
    QByteArray tempName = QFile::encodeName(temp.fileName());
    if (!lha_reader_extract(a.reader, tempName.data(), nullptr, nullptr))
        return false;
    if (lha_reader_next_file(a.reader) != nullptr)
        return false; // only the one member may travel
    // Owner and mode from the archive's header do not count here.
    if (::chown(tempName.constData(), ::geteuid(), ::getegid()) != 0
        || ::chmod(tempName.constData(), S_IRUSR | S_IWUSR) != 0)
        return false;
    const QByteArray target = QFile::encodeName(dir.filePath(member));
    if (::rename(tempName.constData(), target.constData()) != 0)
        return false;
    temp.setAutoRemove(false);
    return true;
}
