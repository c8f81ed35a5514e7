// The record a release leaves in the shared folder, changed by two computers at once: each
// change holds the file's lock from its read to its write, so neither loses the other's section.
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/ShareRelease.h"
#include "tools/fixture/CrashChild.h"
#include "tools/testsupport/GatedChild.h"

namespace {

const QString kReleasedHoldSince = QStringLiteral("2026/12/01 09:00:00");

// In the child: records (or forgets) the release of QX_RELEASE_HOLDER's hold in
// QX_RELEASE_FOLDER, paused where QX_FAULT_PAUSE says, and tells whether it was written.
TEST(ShareReleaseChild, Changes)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a test";
    const QString folder = qEnvironmentVariable("QX_RELEASE_FOLDER");
    const QString holder = qEnvironmentVariable("QX_RELEASE_HOLDER");
    bool written = true;
    if (qEnvironmentVariable("QX_RELEASE_FORGET") == QLatin1String("1"))
        ShareRelease::Forget(folder, holder, kReleasedHoldSince);
    else
        written = ShareRelease::Record(folder, holder, kReleasedHoldSince);
    GatedChild::TellAndHold(written ? "written" : "refused");
}

QProcessEnvironment releaseChangeEnv(const QString& folder, const char* holder, bool forget, const char* pause)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("QX_RELEASE_FOLDER"), folder);
    env.insert(QStringLiteral("QX_RELEASE_HOLDER"), QString::fromLatin1(holder));
    env.insert(QStringLiteral("QX_RELEASE_FORGET"), forget ? QStringLiteral("1") : QStringLiteral("0"));
    env.insert(QStringLiteral("QX_FAULT_PAUSE"), QString::fromLatin1(pause));
    return env;
}

} // namespace

// A first change has read the record (under its lock) when a second computer's release comes:
// that one waits for the lock, and once the first is written reads it and adds its own section.
TEST(ShareRelease, TwoChangesAtOnceKeepEachOthersSections)
{
    struct Case
    {
        const char* name;
        const char* before;   // a hold whose release is recorded before, or nullptr
        const char* first;    // the hold the first change is about
        bool firstForgets;    // the first change forgets its release, else records it
        QStringList recorded; // the releases found afterwards
    };
    const Case cases[] = {
        {"two releases of two holds, the record not there yet", nullptr, "/share/a", false,
         {QStringLiteral("/share/a"), QStringLiteral("/share/b")}},
        {"a holder told of the last release while another is released", "/share/a", "/share/a", true,
         {QStringLiteral("/share/b")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.path();
        if (c.before) {
            ASSERT_TRUE(ShareRelease::Record(folder, QString::fromLatin1(c.before), kReleasedHoldSince));
        }
        GatedChild first(QStringLiteral("ShareReleaseChild.Changes"),
                         releaseChangeEnv(folder, c.first, c.firstForgets, "share-release-read"));
        ASSERT_TRUE(first.PausedAt("share-release-read")) << first.Output().toStdString();
        GatedChild second(QStringLiteral("ShareReleaseChild.Changes"),
                          releaseChangeEnv(folder, "/share/b", false, "info-file-lock-busy"));
        ASSERT_TRUE(second.PausedAt("info-file-lock-busy")) << second.Output().toStdString();
        ASSERT_TRUE(first.Release());
        EXPECT_EQ(first.Result(), "written");
        EXPECT_TRUE(first.End()) << first.Output().toStdString();
        ASSERT_TRUE(second.Release());
        EXPECT_EQ(second.Result(), "written");
        EXPECT_TRUE(second.End()) << second.Output().toStdString();
        for (const char* holder : {"/share/a", "/share/b"}) {
            ShareRelease found;
            EXPECT_EQ(ShareRelease::Find(folder, QString::fromLatin1(holder), kReleasedHoldSince, found),
                      c.recorded.contains(QString::fromLatin1(holder)))
                << holder;
        }
    }
}
