/*
 * Measures, copies, appends to, searches and truncates single files, reporting failure as return
 * values. Replacements go through AtomicFile and take effect only at Commit, so a return before it
 * leaves the target as it was. The cut takes its offset from the search, then rereads the file
 * from the start.
 */
#include "core/FileUtils.h"

#include <cstdio>
#include <exception>

#include <QDir>
#include <QFileInfo>

#include "core/TBufFileStream.h"
#include "platform/text/AtomicFile.h"
#include "platform/text/Cp932.h"
#include "platform/text/FileUtil.h"

namespace {
// Also the longest marker accepted, so that a match spans at most two full blocks.
constexpr int64_t kBlock = 512;
}

// An empty file gives 0 just as a missing one does; of several matches the first by name is
// measured.
int64_t fnFileExistsEx(const QString& pattern)
{
    const QFileInfo fi(pattern);
    const QStringList names = fi.absoluteDir().entryList({fi.fileName()}, QDir::Files | QDir::Hidden, QDir::Name);
    return names.isEmpty() ? 0 : QFileInfo(fi.absoluteDir().filePath(names.first())).size();
}

bool fnCopyFile(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    try {
        // What is copied is a company's data: owner-only whatever the umask, the folder and
        // the file it replaces.
        AtomicFile out(target, 0600, AtomicFile::Replaced::OwnerOnly);
        // An empty source skips the loop and commits an empty target.
        while (!in.atEnd()) {
            const QByteArray block = in.read(1 << 20);
            if (block.isEmpty())
                return false;
            out.Write(block.constData(), size_t(block.size()));
        }
        out.Commit();
        return true;
    } catch (const EFileWrite&) {
        return false;
    }
}

bool fnAppendTextToFile(const QString& fileName, const QString& text)
{
    return AppendToOwnFile(fileName, Cp932::FromUnicode(text), false) == 0;
}

int64_t fnFindMarkerInFile(const QString& fileName, const QByteArray& marker, QByteArray& tail)
{
    if (marker.isEmpty() || marker.size() > kBlock)
        return -1;
    try {
        TBufFileStream stream(fileName, 16, QIODevice::ReadOnly);
        QByteArray previous;
        int64_t previousStart = 0;
        QByteArray block(kBlock, '\0');
        for (;;) {
            const int64_t blockStart = stream.Position();
            const int64_t got = stream.Read(block.data(), kBlock);
            if (got <= 0)
                return -1;
            // The previous block in front, so a marker across two blocks is found.
            const QByteArray window = previous + block.left(got);
            // The window begins at previousStart. A 4-byte marker at offset 510 is split by the
            // first block; the second window covers 0 to 1023 and finds it at 510.
            const qsizetype at = window.indexOf(marker);
            if (at >= 0) {
                const int64_t offset = previousStart + at;
                // Reading has passed the marker, so the stream goes back; a marker at 900 in a
                // 1000-byte file gives a 100-byte tail.
                stream.Seek(offset, SEEK_SET);
                tail.resize(kBlock);
                tail.resize(stream.Read(tail.data(), kBlock));
                return offset;
            }
            previous = block.left(got);
            previousStart = blockStart;
        }
    } catch (const std::exception&) {
        return -1;
    }
}

int64_t fnCutFileAtMarker(const QString& fileName, const QByteArray& marker, QByteArray& tail, bool cut)
{
    const int64_t offset = fnFindMarkerInFile(fileName, marker, tail);
    if (offset <= 0 || !cut)
        return offset;
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    try {
        AtomicFile out(fileName, 0600); // the file keeps its own mode
        // Copies exactly offset bytes: 2500000 goes as two chunks of 1048576 and one of 402848.
        for (int64_t left = offset; left > 0;) {
            const QByteArray chunk = in.read(std::min<int64_t>(left, 1 << 20));
            // The data ran out before the offset; tail is already filled although -1 is returned.
            if (chunk.isEmpty())
                return -1;
            out.Write(chunk.constData(), size_t(chunk.size()));
            left -= chunk.size();
        }
        out.Commit();
        return offset;
    } catch (const EFileWrite&) {
        return -1;
    }
}
