#include "core/StagedDataFile.h"

#include <QFile>

#include "core/AppGlobals.h"
#include "core/EServerFileReach.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/TDM.h"
#include "platform/text/FileUtil.h"

QString StagedDataFileOf(const QString& folder)
{
    return JoinPath(folder, DataDbFileName) + QStringLiteral(".tmp");
}

void RemoveGoneRunsStagedDataFile(const QString& folder)
{
    const QString staged = StagedDataFileOf(folder);
    try {
        if (ConnectMode == cmStandAlone) {
            // On this computer the one file goes by its name (a link in its place goes, not
            // what it names), with the fragments of a copy cut short.
            // gate: a gone run's staging copy, never put in place
            QFile::remove(staged);
            RemoveDeadTemporaries(QFile::encodeName(folder).toStdString());
        } else if (dm().FExist(staged, ConnectMode)) {
            // gate: a gone run's staging copy, never put in place
            dm().FDel(staged, ConnectMode, false);
        }
    } catch (const EServerFileReach& e) { // a clean-up at the list read: the list read tells it
        WriteErrorLog(QStringLiteral("RemoveGoneRunsStagedDataFile"), ExceptionText(e));
    }
}
