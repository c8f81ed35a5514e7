// Opening help pages: which folder a page lies in, the result code passed back,
// and nothing opened for an empty name. A fake opener stands in for the desktop.

#include <QUrl>

#include <gtest/gtest.h>

#include "core/TSystemDef.h"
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

private:
    THtmlHelpOpener m_savedOpener;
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
