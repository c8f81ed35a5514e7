#include "ui/dialogs/HtmlHelp.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

#include "core/MessageHook.h"
#include "core/TSystemDef.h"
#include "platform/win/PathUtil.h"

namespace {
// What the desktop's hyperlink navigation answers when it cannot open a page (E_FAIL).
constexpr int kNavigationFailed = int(0x80004005u);
} // namespace

THtmlHelpOpener HtmlHelpOpener = [](const QUrl& url) {
    // The desktop answers nothing visible for a page the installation lacks: the operator
    // would press F1 and see nothing happen.
    const QString path = url.toLocalFile();
    if (!QFileInfo(path).isFile()) {
        ShowWarning(QStringLiteral("ヘルプファイルが見つかりません。\r%1").arg(path));
        return kNavigationFailed;
    }
    if (QDesktopServices::openUrl(url))
        return 0;
    ShowWarning(QStringLiteral("ヘルプファイルを開けませんでした。\r%1").arg(path));
    return kNavigationFailed;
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
