// The file cipher: a round trip, and every damaged or foreign file refused
// without leaving a deciphered file behind.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <functional>

#include "platform/archive/FileCipher.h"
#include "platform/archive/tests/ArchiveTestFiles.h"
#include "tools/testsupport/ResourceLimits.h"

namespace {

// Six characters of prefix followed by the password; the cases below change one part at a time.
const QByteArray kKey("Ab12Cdpassword");

// Builds the same 200000 bytes on each call, so tests can compare against a fresh copy. The
// pattern repeats every 251 bytes.
QByteArray sample()
{
    QByteArray b;
    for (int i = 0; i < 200000; ++i)
        b += char(i * 7 % 251);
    return b;
}

} // namespace

TEST(FileCipher, RoundTrip)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("qxacc.lzh"));
    const QString wen = dir.filePath(QStringLiteral("qxacc.wen"));
    const QString back = dir.filePath(QStringLiteral("back.lzh"));
    WriteBytes(plain, sample());
    ASSERT_TRUE(EncryptFile(plain, wen, kKey));
    // magic, version 1, salt, nonce, data, tag
    const QByteArray enc = ReadBytes(wen);
    EXPECT_EQ(enc.left(5), QByteArray("QXWF\x01", 5));
    // That is 200049 bytes: 49 of framing around data that keeps its length.
    EXPECT_EQ(enc.size(), 4 + 1 + 16 + 12 + sample().size() + 16);
    // The sample's opening bytes recur throughout it, so a stretch left in clear would very likely
    // be found.
    EXPECT_EQ(enc.indexOf(sample().left(64)), -1);
    ASSERT_TRUE(DecryptFile(wen, back, kKey));
    EXPECT_EQ(ReadBytes(back), sample());
}

TEST(FileCipher, EmptySourceRoundTrips)
{
    QTemporaryDir dir;
    WriteBytes(dir.filePath(QStringLiteral("p")), QByteArray());
    ASSERT_TRUE(EncryptFile(dir.filePath(QStringLiteral("p")), dir.filePath(QStringLiteral("w")), kKey));
    ASSERT_TRUE(DecryptFile(dir.filePath(QStringLiteral("w")), dir.filePath(QStringLiteral("b")), kKey));
    // ReadBytes also returns nothing for a missing file, so existence has to be checked apart from
    // the content.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("b"))));
    EXPECT_TRUE(ReadBytes(dir.filePath(QStringLiteral("b"))).isEmpty());
}

// Enciphers one source twice under one key. Bytes 5 to 32 hold salt and nonce, and what follows
// from 33 is data and tag; both stretches must differ.
TEST(FileCipher, SameFileTwiceGivesDifferentBytes)
{
    QTemporaryDir dir;
    WriteBytes(dir.filePath(QStringLiteral("p")), sample());
    ASSERT_TRUE(EncryptFile(dir.filePath(QStringLiteral("p")), dir.filePath(QStringLiteral("w1")), kKey));
    ASSERT_TRUE(EncryptFile(dir.filePath(QStringLiteral("p")), dir.filePath(QStringLiteral("w2")), kKey));
    const QByteArray a = ReadBytes(dir.filePath(QStringLiteral("w1")));
    const QByteArray b = ReadBytes(dir.filePath(QStringLiteral("w2")));
    EXPECT_NE(a.mid(5, 28), b.mid(5, 28)); // salt and nonce
    EXPECT_NE(a.mid(33), b.mid(33));
}

TEST(FileCipher, BadInputFailsAndLeavesNoTarget)
{
    // Each case deciphers a copy of one good file, after damage has changed its bytes, with the
    // key given here.
    struct Case
    {
        const char* name;
        QByteArray key;
        std::function<void(QByteArray&)> damage;
    };
    // Leaves the bytes intact, so that the key alone is the reason for the refusal.
    const auto none = [](QByteArray&) {};
    // The offsets follow the layout: 4 is the version, 5 to 20 the salt, 21 to 32 the nonce, data
    // from 33, and the last 16 bytes the tag. Cutting to 33 therefore leaves a whole header with
    // neither data nor tag.
    const Case cases[] = {
        {"wrong password", QByteArray("Ab12Cdpassworx"), none},
        {"another prefix", QByteArray("Zz99Yypassword"), none},
        {"empty key", QByteArray(), none},
        {"version field of another iteration count", kKey, [](QByteArray& b) { b[4] = char(2); }},
        {"version field zero", kKey, [](QByteArray& b) { b[4] = char(0); }},
        {"other magic", kKey, [](QByteArray& b) { b[0] = 'X'; }},
        {"flipped salt byte", kKey, [](QByteArray& b) { b[6] = char(b[6] ^ 1); }},
        {"flipped nonce byte", kKey, [](QByteArray& b) { b[25] = char(b[25] ^ 1); }},
        {"flipped data byte", kKey, [](QByteArray& b) { b[1000] = char(b[1000] ^ 0x80); }},
        {"flipped tag byte", kKey, [](QByteArray& b) { b[b.size() - 1] = char(b.back() ^ 1); }},
        {"cut tail", kKey, [](QByteArray& b) { b.chop(1); }},
        {"cut to the header", kKey, [](QByteArray& b) { b.truncate(33); }},
        {"byte appended", kKey, [](QByteArray& b) { b += 'x'; }},
        {"empty file", kKey, [](QByteArray& b) { b.clear(); }},
    };
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("qxacc.lzh"));
    const QString good = dir.filePath(QStringLiteral("good.wen"));
    WriteBytes(plain, sample());
    ASSERT_TRUE(EncryptFile(plain, good, kKey));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the listing at the end shows only what this call left.
        QTemporaryDir work;
        QByteArray bytes = ReadBytes(good);
        c.damage(bytes);
        const QString wen = work.filePath(QStringLiteral("qxacc.wen"));
        WriteBytes(wen, bytes);
        // Starts at a value that is neither success nor a system error, so the 0 expected below
        // proves that DecryptFile set it.
        int writeError = -1;
        EXPECT_FALSE(DecryptFile(wen, work.filePath(QStringLiteral("qxacc.lzh")), c.key, &writeError));
        EXPECT_EQ(writeError, 0); // a bad file, never a refused write
        // Only the input may remain: neither the target nor a temporary file, hidden ones
        // included.
        EXPECT_EQ(Entries(work.path()), QStringList{QStringLiteral("qxacc.wen")});
    }
}

// Covers both ends: a source that is missing, then a target whose folder is missing. The final
// listing holds only the source written in between.
TEST(FileCipher, FailedEncryptLeavesNoOutput)
{
    QTemporaryDir dir;
    EXPECT_FALSE(EncryptFile(dir.filePath(QStringLiteral("none")), dir.filePath(QStringLiteral("w")), kKey));
    // A target in a folder that does not exist cannot be written.
    WriteBytes(dir.filePath(QStringLiteral("p")), sample());
    EXPECT_FALSE(EncryptFile(dir.filePath(QStringLiteral("p")), dir.filePath(QStringLiteral("no/w")), kKey));
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("p")});
}

// A target the disk will not take (a file-size limit fails the write as a full disk does) is
// told by the system's reason, apart from a bad file, and leaves nothing; so is a target that
// cannot be made at all.
TEST(FileCipher, ARefusedWriteIsToldApartFromABadFile)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("qxacc.lzh"));
    const QString good = dir.filePath(QStringLiteral("good.wen"));
    // Both inputs are made before the limit applies, as they are themselves far larger than 4096
    // bytes.
    WriteBytes(plain, sample());
    ASSERT_TRUE(EncryptFile(plain, good, kKey));
    const struct
    {
        const char* name;
        // Chooses the direction: true enciphers the plain file, false deciphers the good one.
        bool encrypt;
        int expected;
    } cases[] = {
        {"encipher onto a full disk", true, EFBIG},
        {"decipher onto a full disk", false, EFBIG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir work;
        const QString target = work.filePath(QStringLiteral("target"));
        int writeError = 0;
        // Starts as true, so the test also fails if the step never runs.
        bool done = true;
        // About 200000 bytes are due in either direction, so 4096 is passed early in the data.
        WithFileSizeLimit(4096, [&] {
            done = c.encrypt ? EncryptFile(plain, target, kKey, &writeError) : DecryptFile(good, target, kKey, &writeError);
        });
        EXPECT_FALSE(done);
        EXPECT_EQ(writeError, c.expected);
        EXPECT_TRUE(Entries(work.path()).isEmpty());
    }
    // No limit is needed here: the folder is missing, so the target cannot even be opened and the
    // reason is ENOENT.
    int writeError = 0;
    EXPECT_FALSE(EncryptFile(plain, dir.filePath(QStringLiteral("no/w")), kKey, &writeError));
    EXPECT_EQ(writeError, ENOENT);
}
