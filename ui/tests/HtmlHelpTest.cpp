// Opening help pages: which folder a page lies in, the result code passed back,
// and nothing opened for an empty name. A fake opener stands in for the desktop.

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "core/TSystemDef.h"
#include "tools/testsupport/MessageRecorder.h"
#include "ui/dialogs/HtmlHelp.h"

namespace {

class HtmlHelpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedOpener = HtmlHelpOpener;
        m_savedHelpDir = SystemDef().HELPDIR;
        SystemDef().HELPDIR = QStringLiteral("/opt/qx/help");
        HtmlHelpOpener = [this](const QUrl& url) {
            opened << url;
            return answer;
        };
    }
    void TearDown() override
    {
        HtmlHelpOpener = m_savedOpener;
        SystemDef().HELPDIR = m_savedHelpDir;
    }

    QList<QUrl> opened;
    int answer = 0;
    THtmlHelpOpener m_savedOpener; // the desktop's opener

private:
    QString m_savedHelpDir;
};

} // namespace

TEST_F(HtmlHelpTest, TopPagesAndSubPagesHaveTheirFolders)
{
    struct Case { const char* name; QString page; QString path; };
    const Case cases[] = {
        {"top page", QStringLiteral("olm.html"), QStringLiteral("/opt/qx/help/zaimu/olm.html")},
        {"another top page", QStringLiteral("csbolm.html"), QStringLiteral("/opt/qx/help/zaimu/csbolm.html")},
        {"sub-page", QStringLiteral("kyoyudata.html"), QStringLiteral("/opt/qx/help/zaimu/olm.files/kyoyudata.html")},
        {"top page name in upper case is a sub-page", QStringLiteral("OLM.html"),
         QStringLiteral("/opt/qx/help/zaimu/olm.files/OLM.html")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        EXPECT_EQ(ShowHtmlHelp(c.page), 0);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened[0].isLocalFile());
        EXPECT_EQ(opened[0].toLocalFile(), c.path);
    }
}

TEST_F(HtmlHelpTest, OpeningResultComesBackAndAnEmptyNameOpensNothing)
{
    answer = int(0x800C0005u); // what a failed navigation might answer
    EXPECT_EQ(ShowHtmlHelp(QStringLiteral("file01.html")), answer);
    opened.clear();
    EXPECT_EQ(ShowHtmlHelp(QString()), 0);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(HtmlHelpTest, AMissingPageIsToldToTheOperator)
{
    // The desktop's own opener, on a help folder that lacks the page (as a build without the
    // help pages does): a warning names the page's path and the opening reports failure.
    QTemporaryDir help;
    ASSERT_TRUE(help.isValid());
    SystemDef().HELPDIR = help.path();
    HtmlHelpOpener = m_savedOpener;
    MessageRecorder recorder;
    const QString path = help.path() + QStringLiteral("/zaimu/olm.files/kyoyudata.html");
    EXPECT_NE(ShowHtmlHelp(QStringLiteral("kyoyudata.html")), 0);
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown[0].first, QStringLiteral("ヘルプファイルが見つかりません。\r") + path);
    EXPECT_EQ(recorder.shown[0].second, TMsgDlgType::mtWarning);
}
