// The claim a take-out has on a shared data set: of runs claiming at once exactly one has it, it
// is given back, and a claim left behind is removed only when its run is proven gone.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <memory>

#include "core/ShareClaim.h"
#include "tools/fixture/CrashChild.h"
#include "tools/testsupport/GatedChild.h"
#include "platform/text/ProcessIdentity.h"
#include "platform/text/tests/ProcessNames.h"

namespace {

const QString kClaim = QStringLiteral(".qxshare-claim");

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// In the child: claims QX_CLAIM_FOLDER once released, and holds what it took until told to end.
TEST(ShareClaimChild, ClaimsAtTheGate)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a race test";
    GatedChild::WaitAtGate();
    const ShareClaim claim(qEnvironmentVariable("QX_CLAIM_FOLDER"));
    GatedChild::TellAndHold(claim.Taken() ? "taken" : "refused");
}

TEST(ShareClaim, OfTwoRunsClaimingAtOnceExactlyOneHasIt)
{
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    QProcessEnvironment env;
    env.insert(QStringLiteral("QX_CLAIM_FOLDER"), shared.path());
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<GatedChild> runs[] = {std::make_unique<GatedChild>(QStringLiteral("ShareClaimChild.ClaimsAtTheGate"), env),
                                              std::make_unique<GatedChild>(QStringLiteral("ShareClaimChild.ClaimsAtTheGate"), env)};
        for (auto& run : runs)
            ASSERT_TRUE(run->Ready()) << run->Output().toStdString();
        for (auto& run : runs)
            ASSERT_TRUE(run->Release());
        QByteArrayList results;
        for (auto& run : runs)
            results << run->Result();
        EXPECT_EQ(results.count("taken"), 1) << results.join(' ').toStdString();
        EXPECT_EQ(results.count("refused"), 1) << results.join(' ').toStdString();
        for (auto& run : runs)
            EXPECT_TRUE(run->End()) << run->Output().toStdString();
        EXPECT_TRUE(entries(shared.path()).isEmpty()) << entries(shared.path()).join(' ').toStdString();
    }
}

TEST(ShareClaim, IsGivenBackAndTakenAgain)
{
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    {
        const ShareClaim first(shared.path());
        ASSERT_TRUE(first.Taken());
        const ShareClaim second(shared.path());
        EXPECT_FALSE(second.Taken()); // this run's own claim counts as well
        EXPECT_EQ(second.Error(), 0);
        EXPECT_TRUE(ShareClaim::Claimed(shared.path()));
    }
    EXPECT_FALSE(ShareClaim::Claimed(shared.path()));
    EXPECT_TRUE(ShareClaim(shared.path()).Taken());
    EXPECT_TRUE(entries(shared.path()).isEmpty()) << entries(shared.path()).join(' ').toStdString();

    const ShareClaim unreachable(shared.filePath(QStringLiteral("gone")));
    EXPECT_FALSE(unreachable.Taken());
    EXPECT_EQ(unreachable.Error(), ENOENT);
}

struct LeftClaimCase
{
    const char* name;
    ProcessIdentity (*run)();
    bool removed; // the claim is judged gone and a new claimant has the folder
};

ProcessIdentity goneRunHere()
{
    ProcessIdentity gone = ProcessIdentity::This();
    gone.Started += 1; // this pid, but a process started at another time
    return gone;
}

ProcessIdentity liveRunHere()
{
    return ProcessIdentity::This();
}

ProcessIdentity runElsewhere()
{
    ProcessIdentity other = goneRunHere();
    other.Machine = QStringLiteral("0123456789abcdef0123456789abcdef");
    return other;
}

// Of a computer cloned from this one: this machine id, another name and boot.
ProcessIdentity runOfAClone()
{
    return ProcessNames(goneRunHere()).ClonedComputer;
}

// A process of a namespace of its own: its pid there is another process here.
ProcessIdentity runInAnotherPidSpace()
{
    return ProcessNames(ProcessIdentity::This()).OtherPidSpace;
}

TEST(ShareClaim, AClaimLeftBehindIsRemovedOnlyWhenItsRunIsProvenGone)
{
    const LeftClaimCase cases[] = {
        {"a gone run of this computer", goneRunHere, true},
        {"a live run of this computer", liveRunHere, false},
        {"a run of another computer, which cannot be judged from here", runElsewhere, false},
        {"a run of a computer with this machine id and another name", runOfAClone, false},
        {"a run in a namespace of its own", runInAnotherPidSpace, false},
    };
    for (const LeftClaimCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir shared;
        ASSERT_TRUE(shared.isValid());
        const QString file = shared.filePath(kClaim);
        const QByteArray left = c.run().Text().toLatin1();
        QFile claimFile(file);
        ASSERT_TRUE(claimFile.open(QIODevice::WriteOnly) && claimFile.write(left) == left.size());
        claimFile.close();

        EXPECT_EQ(ShareClaim::Claimed(shared.path()), !c.removed);
        if (c.removed) {
            EXPECT_FALSE(QFile::exists(file));
            ASSERT_TRUE(claimFile.open(QIODevice::WriteOnly) && claimFile.write(left) == left.size());
            claimFile.close();
        }
        {
            const ShareClaim claim(shared.path());
            EXPECT_EQ(claim.Taken(), c.removed);
            QFile now(file);
            ASSERT_TRUE(now.open(QIODevice::ReadOnly));
            EXPECT_EQ(now.readAll() == left, !c.removed); // a live or unjudged claim is left as it was
        }
        EXPECT_EQ(entries(shared.path()), c.removed ? QStringList() : QStringList{kClaim});
    }
}

} // namespace
