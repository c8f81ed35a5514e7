#include "app/ProgramStart.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/AppDialogs.h"
#include "app/TForm1.h"
#include "platform/win/NamedMutex.h"
#include "selection/SelectionModules.h"
#include "ui/dialogs/TBSDI.h"

namespace {

struct MutexRule
{
    const char* name;
    const char* message;
};

const MutexRule kOtherPrograms[] = {
    {"TALVINE000", "Corvana財務が起動しています。同時に起動することは出来ません。"},
    {"TALVINE_TOOLS", "Corvana財務ツールが起動しています。同時に起動することは出来ません。"},
    {"VELKARN_RENDO", "アプリケーションは既に起動しています。"},
};

} // namespace

int RunProgram(QApplication& app, const QStringList& args)
{
    static QTranslator qtbase;
    if (qtbase.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtbase);
    InstallCoreMessageHook();
    RegisterSelectionModules();

    for (const MutexRule& rule : kOtherPrograms) {
        if (NamedMutex::Exists(QString::fromLatin1(rule.name))) {
            ShowInfo(QString::fromUtf8(rule.message));
            return 0;
        }
    }
    NamedMutex own(QStringLiteral("VELKARN_RENDO"));
    if (!own.Owned()) { // another instance took it between the test and now
        ShowInfo(QString::fromUtf8(kOtherPrograms[2].message));
        return 0;
    }

    QApplication::setApplicationDisplayName(QStringLiteral("連動ﾃﾞｰﾀの作成"));
    int exitCode = 0;
    try {
        TForm1 form(args);
        TBSDI::SetApplicationMainForm(&form);
        if (form.StartupCheck()) {
            form.show();
            exitCode = app.exec();
        } else {
            exitCode = 1;
        }
    } catch (const EProgramHalt&) {
        exitCode = 1;
    }
    TBSDI::SetApplicationMainForm(nullptr);
    own.Release();
    return exitCode;
}
