#include "ui/dialogs/HtmlHelp.h"

#include <QDesktopServices>
#include <QStringList>

#include "core/TSystemDef.h"
#include "platform/win/PathUtil.h"

namespace {
// What the desktop's hyperlink navigation answers when it cannot open a page (E_FAIL).
constexpr int kNavigationFailed = int(0x80004005u);
} // namespace

THtmlHelpOpener HtmlHelpOpener = [](const QUrl& url) {
    return QDesktopServices::openUrl(url) ? 0 : kNavigationFailed;
};

QString HtmlHelpPath(const QString& page)
{
    static const QStringList topPages = {QStringLiteral("olm.html"), QStringLiteral("ecbolm.html"),
                                         QStringLiteral("rsbolm.html"), QStringLiteral("csbolm.html")};
    QString folder = PathUtil::Join(SystemDef().HELPDIR, QStringLiteral("zaimu"));
    if (!topPages.contains(page, Qt::CaseSensitive))
        folder = PathUtil::Join(folder, QStringLiteral("olm.files"));
    return PathUtil::Join(folder, page);
}

int ShowHtmlHelp(const QString& page)
{
    if (page.isEmpty())
        return 0;
    return HtmlHelpOpener(QUrl::fromLocalFile(HtmlHelpPath(page)));
}
