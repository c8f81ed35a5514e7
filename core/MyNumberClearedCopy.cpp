#include "core/MyNumberClearedCopy.h"

#include <QFileInfo>
#include <QUuid>

#include "core/AppGlobals.h"
#include "core/FolderUtils.h"
#include "core/TDM.h"
#include "core/TMyNumberIO.h"
#include "core/TSystemDef.h"

MyNumberClearedCopy::MyNumberClearedCopy(const QString& server, const QString& databaseFile)
    : m_server(server), m_source(databaseFile)
{
    // Hidden: a copy of the books in a sub-folder of the data folder would otherwise be taken for a
    // distributed set by every road that lists a folder's data sets, while it is made and after a
    // run killed before it removed it.
    m_folder = JoinPath(fnExcludeBackslash(QFileInfo(databaseFile).path()),
                        QStringLiteral(".mynumber-") + QUuid::createUuid().toString(QUuid::Id128).left(16));
    m_backup = JoinPath(m_folder, BackupFileName);
    m_copy = JoinPath(m_folder, DataDbFileName);
}

MyNumberClearedCopy::~MyNumberClearedCopy()
{
    if (!m_folderMade)
        return;
    TDM& d = dm();
    for (const QString& file : {m_backup, m_copy})
        if (d.FExist(file, ConnectMode))
            // gate: the cleared copy in this run's work folder
            d.FDel(file, ConnectMode, false);
    // gate: the cleared copy's work folder
    d.RmDir(m_folder, ConnectMode, false);
}

bool MyNumberClearedCopy::Make(const QString& processName)
{
    TDM& d = dm();
    const int protocol = TDM::OnLocalEngine(m_server) ? 3 : 0;
    const QString server = protocol == 3 ? QString() : m_server;
    m_folderMade = d.MkDir(m_folder, ConnectMode);
    if (!m_folderMade || !d.BackupFDB(protocol, server, m_source, m_backup, true)
        // gate: the cleared copy in this run's work folder
        || !d.RestoreFDB(protocol, server, m_copy, m_backup, true))
        return false;
    TMyNumberIO io;
    if (!io.LoadMyNumberSettings(m_server, m_copy, QStringLiteral("MyNumber_Clear"), processName))
        return false;
    m_use = io.USE;
    return true;
}
