/*
 * Holds the hooks and wraps two of them in functions that have a fixed answer when the hook is
 * unset.
 */
#include "core/Hooks.h"

#include <QRegularExpression>

#include "core/TSystemDef.h"

TVerifyHook VerifyHook;
TAccDatOpenedHook AccDatOpenedHook;
TStartModuleHook StartModuleHook;
TOpenSyoriCountHook OpenSyoriCountHook;
TEndRequestedHook EndRequestedHook;
TAccInfoShowProc AccInfoShowProc;
TAccInfoRefreshProc AccInfoRefreshProc;

int fnCallExternalCheck(const QString& server, const QString& dataFolder, int quiet, int force)
{
    if (force != 1 && SystemDef().データ破損チェック区 != 1)
        return 1;
    if (!VerifyHook)
        return 1;
    QVariant answer;
    VerifyHook(server, dataFolder, quiet, answer);
    // An answer the hook leaves unset converts to 0, which counts as damaged.
    return answer.toInt();
}

bool EndRequested()
{
    return EndRequestedHook && EndRequestedHook();
}

void fnSplitDataPath(const QString& dataPath, QString& first, QString& second)
{
    first.clear();
    second.clear();
    QString path = dataPath;
    // Half-width and full-width spaces go before the split, so "/x/data/A 1/B" gives "A1" and "B".
    // Only the first DATA or CB_DATA component counts, and parts missing after it stay empty.
    path.remove(QRegularExpression(QStringLiteral("[ 　]")));
    const QStringList parts = path.split(QLatin1Char('/'));
    for (int i = 0; i < parts.size(); ++i) {
        const QString upper = parts[i].toUpper();
        if (upper != QLatin1String("DATA") && upper != QLatin1String("CB_DATA"))
            continue;
        if (i + 1 < parts.size())
            first = parts[i + 1];
        if (i + 2 < parts.size())
            second = parts[i + 2];
        return;
    }
}
