// Archives written by us must be read back by liblhasa and by the lhasa tool (a
// reader we did not write); received archives must put nothing but the expected
// member into the work folder.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <random>

#include "platform/archive/Crc16.h"
#include "platform/archive/LhaArchive.h"
#include "platform/archive/tests/ArchiveTestFiles.h"
#include "tools/testsupport/ResourceLimits.h"

namespace {

QByteArray randomBytes(int size, unsigned seed)
{
    std::mt19937 gen(seed);
    QByteArray b(size, '\0');
    for (char& c : b)
        c = char(gen() & 0xFF);
    return b;
}

// Bytes whose value k comes with probability 2^-(k+1): deep Huffman trees.
QByteArray skewedBytes(int size, unsigned seed)
{
    std::mt19937 gen(seed);
    QByteArray b(size, '\0');
    for (char& c : b) {
        int k = 0;
        for (uint32_t r = gen(); (r & 1) && k < 255; r >>= 1)
            ++k;
        c = char(k);
    }
    return b;
}

// Something like a database backup: fixed-width Shift_JIS records with a few changing fields.
QByteArray backupLikeBytes(int records)
{
    QByteArray b;
    std::mt19937 gen(7);
    const QByteArray name = QByteArray::fromHex("8a948ea189ef8ed0836583588367"); // 株式会社テスト
    for (int i = 0; i < records; ++i) {
        QByteArray rec = QByteArray::number(i).rightJustified(8, '0') + ',' + name + ','
            + QByteArray::number(gen() % 100000) + ",2012/04/01,";
        rec = rec.leftJustified(96, ' ') + '\n';
        b += rec;
    }
    return b;
}

struct RoundTrip
{
    const char* name;
    std::function<QByteArray()> data;
};

const RoundTrip kRoundTrips[] = {
    {"empty file", [] { return QByteArray(); }},
    {"one byte", [] { return QByteArray(1, 'x'); }},
    {"1 MiB + 1 of random bytes", [] { return randomBytes((1 << 20) + 1, 1); }},
    {"skewed byte values", [] { return skewedBytes(1 << 20, 2); }},
    {"300 KB of zeros", [] { return QByteArray(300000, '\0'); }},
    {"a compressible backup", [] { return backupLikeBytes(40000); }},
};

bool runLhasa(const QStringList& args, const QString& workDir)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.start(QStringLiteral(LHASA_TOOL), args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

TEST(LhaCrc16, KnownValues)
{
    // CRC-16/ARC check value of "123456789", and the empty input.
    const QByteArray digits("123456789");
    EXPECT_EQ(LhaCrc16(0, reinterpret_cast<const unsigned char*>(digits.constData()), 9), 0xBB3D);
    EXPECT_EQ(LhaCrc16(0, nullptr, 0), 0);
}

TEST(LhaArchive, RoundTripsThroughLiblhasaAndTheLhasaTool)
{
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QByteArray data = c.data();
        const QString file = dir.filePath(QStringLiteral("qxacc.fbk"));
        const QString archive = dir.filePath(QStringLiteral("qxacc.lzh"));
        WriteBytes(file, data);

        ASSERT_TRUE(WriteLhaArchive(archive, file));
        EXPECT_TRUE(CheckLhaArchive(archive));

        const QString ours = dir.filePath(QStringLiteral("ours"));
        ASSERT_TRUE(QDir().mkdir(ours));
        ASSERT_TRUE(ExtractLhaMember(archive, ours, QStringLiteral("qxacc.fbk"), kAnySize));
        EXPECT_EQ(ReadBytes(ours + QStringLiteral("/qxacc.fbk")), data);
        EXPECT_EQ(Entries(ours), QStringList{QStringLiteral("qxacc.fbk")});

        const QString theirs = dir.filePath(QStringLiteral("theirs"));
        ASSERT_TRUE(QDir().mkdir(theirs));
        EXPECT_TRUE(runLhasa({QStringLiteral("t"), archive}, theirs));
        EXPECT_TRUE(runLhasa({QStringLiteral("e"), archive}, theirs));
        EXPECT_EQ(ReadBytes(theirs + QStringLiteral("/qxacc.fbk")), data);
    }
}

TEST(LhaArchive, CompressesABackup)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qxacc.fbk"));
    const QString archive = dir.filePath(QStringLiteral("qxacc.lzh"));
    WriteBytes(file, backupLikeBytes(40000));
    ASSERT_TRUE(WriteLhaArchive(archive, file));
    EXPECT_LT(QFileInfo(archive).size(), QFileInfo(file).size() / 2);
}

TEST(LhaArchive, HeaderAndClosingByte)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qxacc.fbk"));
    const QString archive = dir.filePath(QStringLiteral("qxacc.lzh"));
    WriteBytes(file, QByteArray("abc"));
    ASSERT_TRUE(WriteLhaArchive(archive, file));
    const QByteArray a = ReadBytes(archive);
    ASSERT_GT(a.size(), 43);
    // Header of 24 + 2 + 5 (common header) + 3 + 9 (name) = 43 bytes.
    EXPECT_EQ(quint8(a[0]) | (quint8(a[1]) << 8), 43);
    EXPECT_EQ(a.mid(2, 5), QByteArray("-lh5-"));
    EXPECT_EQ(a[20], char(2));                       // level 2
    EXPECT_EQ(quint8(a[21]) | (quint8(a[22]) << 8), 0x9738); // CRC-16 of "abc"
    EXPECT_EQ(a.mid(32, 9), QByteArray("qxacc.fbk")); // the name alone
    EXPECT_EQ(a.back(), '\0');
    EXPECT_EQ(Entries(dir.path()), (QStringList{QStringLiteral("qxacc.fbk"), QStringLiteral("qxacc.lzh")}));
}

TEST(LhaArchive, AFlippedDataByteFailsTheCheck)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qxacc.fbk"));
    const QString archive = dir.filePath(QStringLiteral("qxacc.lzh"));
    WriteBytes(file, backupLikeBytes(2000));
    ASSERT_TRUE(WriteLhaArchive(archive, file));
    QByteArray a = ReadBytes(archive);
    a[a.size() / 2] = char(a[a.size() / 2] ^ 0x10);
    WriteBytes(archive, a);
    EXPECT_FALSE(CheckLhaArchive(archive));
    const QString work = dir.filePath(QStringLiteral("ComR"));
    ASSERT_TRUE(QDir().mkdir(work));
    EXPECT_FALSE(ExtractLhaMember(archive, work, QStringLiteral("qxacc.fbk"), kAnySize));
    EXPECT_TRUE(Entries(work).isEmpty());
}

TEST(LhaArchive, MissingFilesFail)
{
    QTemporaryDir dir;
    EXPECT_FALSE(WriteLhaArchive(dir.filePath(QStringLiteral("a.lzh")), dir.filePath(QStringLiteral("none"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("a.lzh"))));
    EXPECT_FALSE(CheckLhaArchive(dir.filePath(QStringLiteral("none.lzh"))));
    WriteBytes(dir.filePath(QStringLiteral("empty.lzh")), QByteArray());
    EXPECT_FALSE(CheckLhaArchive(dir.filePath(QStringLiteral("empty.lzh"))));
}

// An archive the disk will not take (a file-size limit fails the write as a full disk does) is
// told by the system's reason, apart from a file that cannot be read, and leaves nothing.
TEST(LhaArchive, ARefusedWriteIsToldByItsReason)
{
    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("qxacc.fbk"));
    WriteBytes(backup, randomBytes(256 * 1024, 7)); // does not pack below the limit
    const struct
    {
        const char* name;
        QString file;
        QString archive;
        rlim_t fileLimit; // 0: none
        int expected;
    } cases[] = {
        {"a full disk", backup, QStringLiteral("out/qxacc.lzh"), 64 * 1024, EFBIG},
        {"a folder that is not there", backup, QStringLiteral("none/qxacc.lzh"), 0, ENOENT},
        {"a file that is not there", dir.filePath(QStringLiteral("none")), QStringLiteral("out/qxacc.lzh"), 0, 0},
    };
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int writeError = -1;
        bool written = true;
        const auto write = [&] { written = WriteLhaArchive(dir.filePath(c.archive), c.file, &writeError); };
        if (c.fileLimit)
            WithFileSizeLimit(c.fileLimit, write);
        else
            write();
        EXPECT_FALSE(written);
        EXPECT_EQ(writeError, c.expected);
        EXPECT_TRUE(Entries(dir.filePath(QStringLiteral("out"))).isEmpty());
    }
}

namespace {

// One stored ("-lh0-") member with a level-2 header made by hand: the file name,
// and an optional folder extended header (0xFF separates its parts).
QByteArray storedMember(const QByteArray& name, const QByteArray& data, const QByteArray& folder = {},
                        const char* method = "-lh0-", qint64 statedSize = -1)
{
    QByteArray ext;
    const auto addExt = [&ext](char type, const QByteArray& body) {
        const int size = 1 + int(body.size()) + 2;
        ext += type;
        ext += body;
        ext += char(0); // the next size, patched below
        ext += char(0);
        return size;
    };
    QList<int> sizes;
    sizes << addExt(0x00, QByteArray(2, '\0'));
    sizes << addExt(0x01, name);
    if (!folder.isEmpty())
        sizes << addExt(0x02, folder);
    // Each size field holds the size of the header after it.
    QByteArray h(26, '\0');
    const int total = 26 + int(ext.size());
    h[0] = char(total & 0xFF);
    h[1] = char(total >> 8);
    h.replace(2, 5, method);
    const auto put32 = [&h](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    put32(7, quint32(data.size()));
    put32(11, quint32(statedSize < 0 ? data.size() : statedSize));
    h[19] = char(0x20);
    h[20] = char(2);
    const quint16 crc = LhaCrc16(0, reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
    h[21] = char(crc & 0xFF);
    h[22] = char(crc >> 8);
    h[23] = 'U';
    h[24] = char(sizes[0]);
    int at = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        at += sizes[i];
        const int next = i + 1 < sizes.size() ? sizes[i + 1] : 0;
        ext[at - 2] = char(next & 0xFF);
        ext[at - 1] = char(next >> 8);
    }
    QByteArray header = h + ext;
    const quint16 hcrc = LhaCrc16(0, reinterpret_cast<const unsigned char*>(header.constData()), size_t(header.size()));
    header[27] = char(hcrc & 0xFF);
    header[28] = char(hcrc >> 8);
    return header + data;
}

// An archive of 16 MiB of zeros, which packs into a few kilobytes; empty when it could
// not be written.
QByteArray zerosArchive()
{
    QTemporaryDir source;
    const QString zeros = source.filePath(QStringLiteral("qxacc.fbk"));
    WriteBytes(zeros, QByteArray(16 << 20, '\0'));
    const QString archive = source.filePath(QStringLiteral("bomb.lzh"));
    return WriteLhaArchive(archive, zeros) ? ReadBytes(archive) : QByteArray();
}

struct Hostile
{
    const char* name;
    QByteArray archive;
    const char* failure = kLhaWrongMember; // what the archiver tells its user
};

} // namespace

TEST(LhaArchive, HandMadeStoredMemberIsAccepted)
{
    // The hand-made form itself is sound: it shows the refusals below come from the names.
    QTemporaryDir dir;
    const QString work = dir.filePath(QStringLiteral("ComR"));
    ASSERT_TRUE(QDir().mkdir(work));
    const QString archive = dir.filePath(QStringLiteral("qxacc.lzh"));
    WriteBytes(archive, storedMember("qxacc.fbk", "backup") + QByteArray(1, '\0'));
    EXPECT_TRUE(CheckLhaArchive(archive));
    ASSERT_TRUE(ExtractLhaMember(archive, work, QStringLiteral("qxacc.fbk"), kAnySize));
    EXPECT_EQ(ReadBytes(work + QStringLiteral("/qxacc.fbk")), QByteArray("backup"));
}

TEST(LhaArchive, HostileArchivesWriteNothing)
{
    const QByteArray end(1, '\0');
    const Hostile cases[] = {
        {"absolute path", storedMember("/tmp/qxacc.fbk", "evil") + end},
        {"parent folder", storedMember("../qxacc.fbk", "evil") + end},
        {"folder part", storedMember("qxacc.fbk", "evil", QByteArray("sub\xff", 4)) + end},
        {"parent folder header", storedMember("qxacc.fbk", "evil", QByteArray("..\xff", 3)) + end},
        {"folder and parent", storedMember("qxacc.fbk", "evil", QByteArray("sub\xff..\xff", 7)) + end},
        // liblhasa holds a lone folder or link back as no member at all
        {"link", storedMember("qxacc.fbk|/etc/passwd", "", {}, "-lhd-") + end, kLhaDamaged},
        {"folder member", storedMember("qxacc.fbk", "", {}, "-lhd-") + end, kLhaDamaged},
        {"another name", storedMember("other.fbk", "evil") + end},
        {"second member", storedMember("qxacc.fbk", "good") + storedMember("../evil", "evil") + end},
        {"the member twice", storedMember("qxacc.fbk", "good") + storedMember("qxacc.fbk", "evil") + end},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString work = dir.filePath(QStringLiteral("ComR"));
        ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/sub")));
        const QString archive = dir.filePath(QStringLiteral("qxacc.lzh"));
        WriteBytes(archive, c.archive);

        QString failure;
        EXPECT_FALSE(ExtractLhaMember(archive, work, QStringLiteral("qxacc.fbk"), kAnySize, &failure));
        EXPECT_EQ(failure, QString::fromUtf8(c.failure));
        EXPECT_EQ(Entries(work), QStringList{QStringLiteral("sub")});
        EXPECT_TRUE(Entries(work + QStringLiteral("/sub")).isEmpty());
        EXPECT_EQ(Entries(dir.path()), (QStringList{QStringLiteral("ComR"), QStringLiteral("qxacc.lzh")}));
    }
}

// A member is refused at its header, before a byte is written, when its stated size is
// more than the target takes or more than the caller's limit (a target with room is no
// bound), and when its data does not match what the header states.
TEST(LhaArchive, SizesThatDoNotFitOrDoNotMatchWriteNothing)
{
    // 16 MiB of zeros pack into a few kilobytes: the expansion a 1 MiB file-size limit
    // stands for a small disk against.
    const QByteArray bomb = zerosArchive();
    ASSERT_LT(bomb.size(), 64 * 1024);

    const QByteArray end(1, '\0');
    const struct
    {
        const char* name;
        QByteArray archive;
        quint64 limit;    // the caller's
        rlim_t fileLimit; // the process's file-size limit (a small disk); 0: none
        const char* failure; // nullptr: extracted
    } cases[] = {
        {"expands past the space the target has", bomb, kAnySize, 1 << 20, kLhaNoSpace},
        {"states more than the space, with little data", storedMember("qxacc.fbk", "tiny", {}, "-lh0-", 0x7FFFFFFF) + end,
         kAnySize, 1 << 20, kLhaNoSpace},
        {"states more than its data holds", storedMember("qxacc.fbk", "ten bytes!", {}, "-lh0-", 1000) + end, kAnySize,
         1 << 20, kLhaDamaged},
        {"states less than its data holds", storedMember("qxacc.fbk", "twenty bytes of data", {}, "-lh0-", 10) + end,
         kAnySize, 1 << 20, kLhaDamaged},
        {"no header at all", QByteArray("not an archive"), kAnySize, 1 << 20, kLhaDamaged},
        {"16 MiB from a few kilobytes against a limit of 1 MiB", bomb, 1 << 20, 0, kLhaTooLarge},
        {"a stated 4 GiB from four bytes", storedMember("qxacc.fbk", "tiny", {}, "-lh0-", 0xFFFFFFFF) + end, 1 << 20, 0,
         kLhaTooLarge},
        {"a byte past the limit", storedMember("qxacc.fbk", "eleven byte", {}, "-lh0-") + end, 10, 0, kLhaTooLarge},
        {"exactly the limit", storedMember("qxacc.fbk", "eleven byte", {}, "-lh0-") + end, 11, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString work = dir.filePath(QStringLiteral("ComR"));
        ASSERT_TRUE(QDir().mkpath(work));
        const QString archive = dir.filePath(QStringLiteral("qxacc.lzh"));
        WriteBytes(archive, c.archive);
        QString failure;
        bool extracted = false;
        const auto extract = [&] {
            extracted = ExtractLhaMember(archive, work, QStringLiteral("qxacc.fbk"), c.limit, &failure);
        };
        if (c.fileLimit)
            WithFileSizeLimit(c.fileLimit, extract);
        else
            extract();
        EXPECT_EQ(extracted, c.failure == nullptr);
        EXPECT_EQ(failure, c.failure ? QString::fromUtf8(c.failure) : QString());
        EXPECT_EQ(Entries(work), c.failure ? QStringList{} : QStringList{QStringLiteral("qxacc.fbk")});
    }

    SCOPED_TRACE("the same archive fits a target with room for it");
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("qxacc.lzh"));
    WriteBytes(archive, bomb);
    ASSERT_TRUE(ExtractLhaMember(archive, dir.path(), QStringLiteral("qxacc.fbk"), kAnySize));
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("qxacc.fbk"))).size(), 16 << 20);
}
