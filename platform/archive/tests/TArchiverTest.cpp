// The archiver takes exactly the two command lines of the transfers.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/archive/LhaArchive.h"
#include "platform/archive/TArchiver.h"
#include "platform/archive/tests/ArchiveTestFiles.h"

// Packs a file with "a", checks the archive, extracts it with "e" into a second folder and
// compares the bytes, so a loss in either direction shows.
TEST(TArchiver, PacksAndExtractsWithTheTransfersCommandLines)
{
    QTemporaryDir dir;
    const QString send = dir.filePath(QStringLiteral("ComS"));
    const QString recv = dir.filePath(QStringLiteral("ComR"));
    ASSERT_TRUE(QDir().mkdir(send));
    ASSERT_TRUE(QDir().mkdir(recv));
    WriteBytes(send + QStringLiteral("/qxacc.fbk"), QByteArray("backup bytes backup bytes"));

    TArchiver lha(QStringLiteral("qxacc.fbk"), kAnySize);
    const QString archive = send + QStringLiteral("/qxacc.lzh");
    EXPECT_EQ(lha.Unlha(nullptr, QStringLiteral("a \"%1\" \"%2\"").arg(archive, send + QStringLiteral("/qxacc.fbk")),
                        nullptr, 0),
              0);
    EXPECT_TRUE(lha.UnlhaCheckArchive(archive, 2));
    // The folder must end in a slash; the next test has the same form without one refused.
    EXPECT_EQ(lha.Unlha(nullptr, QStringLiteral("e \"%1\" \"%2/\"").arg(archive, recv), nullptr, 0), 0);
    EXPECT_EQ(ReadBytes(recv + QStringLiteral("/qxacc.fbk")), QByteArray("backup bytes backup bytes"));
}

// The cases are near misses of the accepted lines, and each must give the bad-command code, not
// the general failure.
TEST(TArchiver, OtherCommandLinesAreRefused)
{
    QTemporaryDir dir;
    // The file to pack exists, so a refused "a" line cannot be put down to a missing input.
    WriteBytes(dir.filePath(QStringLiteral("qxacc.fbk")), QByteArray("x"));
    const QString a = dir.filePath(QStringLiteral("qxacc.lzh"));
    const QString f = dir.filePath(QStringLiteral("qxacc.fbk"));
    const QString d = dir.path() + QLatin1Char('/');
    struct Case { const char* name; QString line; };
    // No archive is ever made here, so the "e" cases also show that the line is judged before the
    // archive is looked for: a missing archive alone gives kUnlhaFailed.
    const Case cases[] = {
        {"empty", QString()},
        {"unquoted archive", QStringLiteral("a %1 \"%2\"").arg(a, f)},
        {"other command", QStringLiteral("x \"%1\" \"%2\"").arg(a, f)},
        {"upper-case command", QStringLiteral("A \"%1\" \"%2\"").arg(a, f)},
        {"switch added", QStringLiteral("a -r \"%1\" \"%2\"").arg(a, f)},
        {"three paths", QStringLiteral("a \"%1\" \"%2\" \"%2\"").arg(a, f)},
        {"one path", QStringLiteral("a \"%1\"").arg(a)},
        {"two blanks", QStringLiteral("a  \"%1\" \"%2\"").arg(a, f)},
        {"empty quoted path", QStringLiteral("a \"\" \"%1\"").arg(f)},
        {"extract folder without closing separator", QStringLiteral("e \"%1\" \"%2\"").arg(a, dir.path())},
        {"extract with trailing blank", QStringLiteral("e \"%1\" \"%2\" ").arg(a, d)},
    };
    TArchiver lha(QStringLiteral("qxacc.fbk"), kAnySize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lha.Unlha(nullptr, c.line, nullptr, 0), kUnlhaBadCommand);
    }
    // A refused line must write nothing: the input is still the only entry.
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("qxacc.fbk")});
}

TEST(TArchiver, FailuresAreNonZero)
{
    QTemporaryDir dir;
    TArchiver lha(QStringLiteral("qxacc.fbk"), kAnySize);
    const QString a = dir.filePath(QStringLiteral("qxacc.lzh"));
    // The file to pack does not exist, so this fails and the two checks below run against a path
    // without a usable archive.
    EXPECT_EQ(lha.Unlha(nullptr, QStringLiteral("a \"%1\" \"%2\"").arg(a, dir.filePath(QStringLiteral("none"))), nullptr, 0),
              kUnlhaFailed);
    EXPECT_EQ(lha.Unlha(nullptr, QStringLiteral("e \"%1\" \"%2/\"").arg(a, dir.path()), nullptr, 0), kUnlhaFailed);
    EXPECT_FALSE(lha.UnlhaCheckArchive(a, 2));
}

TEST(TArchiver, FactoryStandsForTheLoadedLibrary)
{
    ASSERT_NE(LoadArchiver(QStringLiteral("qxacc.fbk"), kAnySize), nullptr);
    // The factory is shared by the whole process; a null pointer from it must come out of
    // LoadArchiver as null.
    SetArchiverFactory([](const QString&, quint64) { return std::unique_ptr<TArchiver>(); });
    EXPECT_EQ(LoadArchiver(QStringLiteral("qxacc.fbk"), kAnySize), nullptr);
    // An empty function brings the default back. Without this step, later tests in the same
    // process would still get null.
    SetArchiverFactory({});
    EXPECT_NE(LoadArchiver(QStringLiteral("qxacc.fbk"), kAnySize), nullptr);
}

TEST(TArchiver, ExtractsNoMemberLargerThanItTakes)
{
    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("qxacc.fbk"));
    WriteBytes(backup, QByteArray("backup bytes backup bytes"));
    const QString archive = dir.filePath(QStringLiteral("qxacc.lzh"));
    const QString recv = dir.filePath(QStringLiteral("ComR"));
    ASSERT_TRUE(QDir().mkdir(recv));
    TArchiver packer(QStringLiteral("qxacc.fbk"), kAnySize);
    ASSERT_EQ(packer.Unlha(nullptr, QStringLiteral("a \"%1\" \"%2\"").arg(archive, backup), nullptr, 0), 0);

    // The packed content is 25 bytes (12 + 1 + 12), so a limit of 24 is one byte short.
    TArchiver small(QStringLiteral("qxacc.fbk"), 24);
    EXPECT_EQ(small.Unlha(nullptr, QStringLiteral("e \"%1\" \"%2/\"").arg(archive, recv), nullptr, 0), kUnlhaFailed);
    EXPECT_EQ(small.LastFailure(), QString::fromUtf8(kLhaTooLarge));
    // The refusal must leave no partial file behind.
    EXPECT_TRUE(Entries(recv).isEmpty());
    // The limit is inclusive: 25 bytes pass a limit of 25.
    TArchiver enough(QStringLiteral("qxacc.fbk"), 25);
    EXPECT_EQ(enough.Unlha(nullptr, QStringLiteral("e \"%1\" \"%2/\"").arg(archive, recv), nullptr, 0), 0);
}
