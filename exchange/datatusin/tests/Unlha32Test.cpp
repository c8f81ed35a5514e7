// The archiver's entry table: its 41 entries in binding order, the two the built-in
// archiver offers, and the fallback that answers every other one.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSet>
#include <QTemporaryDir>

#include "exchange/datatusin/Unlha32.h"
#include "platform/archive/TArchiver.h"
#include "tools/testsupport/MessageRecorder.h"

namespace {

// Tests the table of archiver entries and the calls made through it by name. LoadUnlhaDll binds
// the entries the archiver offers and UnlhaCall runs them; a table entry left unbound shows an
// error message and returns 0 instead. The fixture records each message and the title of its box,
// so a test can tell a real call from the fallback. Archiver and factory are global, so both are
// reset after each test.
struct Unlha32Test : ::testing::Test
{
    MessageRecorder messages;
    QStringList captions;

    void SetUp() override
    {
        messages.onShown = [this](const TMessage& m) {
            // The cast gives null for a dialog that is not a QMessageBox, and such a dialog adds
            // no caption.
            if (auto* box = qobject_cast<QMessageBox*>(m.dialog))
                captions << box->windowTitle();
        };
    }
    void TearDown() override
    {
        FreeUnlhaDll();
        SetArchiverFactory({});
    }
};

} // namespace

TEST_F(Unlha32Test, TheTableHoldsTheEntriesInBindingOrder)
{
    // Position, name and argument count are checked together, so an entry inserted or dropped in
    // the middle shifts the later ones and fails here.
    struct Place { int index; const char* name; int args; };
    const Place places[] = {
        {0, "UnlhaGetVersion", 0},    {4, "UnlhaSetBackGroundMode", 1}, {9, "Unlha", 4},
        {10, "UnlhaCheckArchive", 2}, {11, "UnlhaConfigDialog", 3},     {16, "UnlhaFindNext", 2},
        {26, "UnlhaGetMethod", 3},    {38, "UnlhaQueryFunctionList", 1}, {40, "UnlhaClearOwnerWindow", 0},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        EXPECT_STREQ(UnlhaEntries[size_t(p.index)].Name, p.name);
        EXPECT_EQ(UnlhaEntries[size_t(p.index)].ArgCount, p.args);
    }
    // A set keeps one copy of each name, so a size of 41 also proves that no name occurs twice.
    QSet<QString> names;
    int args = 0;
    for (const TUnlhaEntry& e : UnlhaEntries) {
        names.insert(QLatin1String(e.Name));
        args += e.ArgCount;
    }
    EXPECT_EQ(names.size(), 41);
    // The nine entries checked above account for 16 arguments; the sum guards the counts of the
    // others, which must add up to 35.
    EXPECT_EQ(args, 51); // summed by hand over the documented list
}

TEST_F(Unlha32Test, LoadedArchiverAnswersItsTwoEntriesAndTheRestFallBack)
{
    LoadUnlhaDll();
    ASSERT_TRUE(UnlhaLoaded());
    EXPECT_TRUE(UnlhaBound(QStringLiteral("Unlha")));
    EXPECT_TRUE(UnlhaBound(QStringLiteral("UnlhaCheckArchive")));
    EXPECT_FALSE(UnlhaBound(QStringLiteral("UnlhaGetVersion")));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qxacc.fbk"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("backup bytes");
    f.close();
    const QString archive = dir.filePath(QStringLiteral("qxacc.lzh"));
    // The paths are quoted inside the command text, which keeps a path with blanks in one piece. A
    // result of 0 is also what the fallback returns, so the archive check and the empty message
    // list below are what prove that the archiver ran.
    EXPECT_EQ(UnlhaCall(QStringLiteral("Unlha"),
                        {QVariant(), QStringLiteral("a \"%1\" \"%2\"").arg(archive, file), QVariant(), 0}),
              0);
    EXPECT_EQ(UnlhaCall(QStringLiteral("UnlhaCheckArchive"), {archive, 2}), 1);
    EXPECT_TRUE(messages.shown.empty());

    EXPECT_EQ(UnlhaCall(QStringLiteral("UnlhaGetVersion"), {}), 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("UnlhaGetVersion: LHA.DLL not loaded.")});
    EXPECT_EQ(captions, QStringList{QStringLiteral("PANIC!!")});
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].second, TMsgDlgType::mtError);
}

TEST_F(Unlha32Test, WithoutTheArchiverEveryEntryFallsBack)
{
    // A factory that returns a null pointer stands for an archiver that cannot be had; loading
    // then leaves every entry unbound.
    SetArchiverFactory([](const QString&, quint64) { return std::unique_ptr<TArchiver>(); });
    LoadUnlhaDll();
    EXPECT_FALSE(UnlhaLoaded());
    EXPECT_FALSE(UnlhaBound(QStringLiteral("Unlha")));
    EXPECT_EQ(UnlhaCall(QStringLiteral("Unlha"), {QVariant(), QStringLiteral("a \"x\" \"y\""), QVariant(), 0}), 0);
    EXPECT_EQ(UnlhaCall(QStringLiteral("UnlhaCheckArchive"), {QStringLiteral("x"), 2}), 0);
    // The results above are 0 either way, so these texts, one for each call and in order, show
    // that the fallback answered.
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Unlha: LHA.DLL not loaded."),
                                             QStringLiteral("UnlhaCheckArchive: LHA.DLL not loaded.")}));
}

TEST_F(Unlha32Test, ReleasedOrMisusedEntriesCallNothing)
{
    // Loading first matters: the release must undo real bindings, not merely find none.
    LoadUnlhaDll();
    FreeUnlhaDll();
    EXPECT_FALSE(UnlhaLoaded());
    EXPECT_FALSE(UnlhaBound(QStringLiteral("Unlha")));
    EXPECT_EQ(UnlhaCall(QStringLiteral("UnlhaGetRunning"), {}), 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("UnlhaGetRunning: LHA.DLL not loaded.")});

    // A name outside the table or a wrong count of arguments reaches no entry at all.
    LoadUnlhaDll();
    EXPECT_EQ(UnlhaCall(QStringLiteral("UnlhaNoSuchEntry"), {}), 0);
    // UnlhaCheckArchive takes two arguments and gets one, so the call returns 0 although the entry
    // is bound.
    EXPECT_EQ(UnlhaCall(QStringLiteral("UnlhaCheckArchive"), {QStringLiteral("x")}), 0);
    // The one message is still that of UnlhaGetRunning: the two misused calls added none, unlike a
    // call to an unbound entry.
    EXPECT_EQ(messages.texts().size(), 1);
}
