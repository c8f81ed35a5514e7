#pragma once
// Opening a page of the suite's HTML help: ShowHtmlHelp. The top pages lie in the
// help folder's "zaimu" folder, every other page in its "zaimu/olm.files" folder.

#include <QString>
#include <QUrl>

#include <functional>

// Opens a local-file URL and answers the opening's result code (0 when it opened).
// Tests replace it; by default the desktop's handler opens the page, and a page that is not
// there or that the desktop cannot open is told to the operator in a warning box.
using THtmlHelpOpener = std::function<int(const QUrl& url)>;
extern THtmlHelpOpener HtmlHelpOpener;

// The page's path under the environment's help folder; page names compare exactly.
QString HtmlHelpPath(const QString& page);
// Opens the page and answers the opener's result code; an empty name opens
// nothing and answers 0. The opener tells the operator when the page is missing.
int ShowHtmlHelp(const QString& page);
