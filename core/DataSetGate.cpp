#include "core/DataSetGate.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <stdexcept>

#include <sys/stat.h>

#include "core/AppGlobals.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbServices.h"
#include "platform/text/FaultSeam.h"
#include "platform/text/FileIdentity.h"
#include "platform/text/FileUtil.h"

namespace {

const long kIscBadShutdownMode = 335544835; // asked online, the database is online already

// The databases are shut down where the restore shuts them down: through the server in the
// modes that go through it, by this process's engine stand-alone.
FbServices gateServices()
{
    const TSystemDef& sd = SystemDef();
    const QString host = IsServerConnectMode() && !TDM::OnLocalEngine(sd.HOSTNAME) ? sd.HOSTNAME : QString();
    return FbServices(host, sd.USER, sd.PASSWORD);
}

QString databaseIn(const QString& folder)
{
    return JoinPath(folder, DataDbFileName);
}

// Whether the database is there, as the connection mode's file routines see it. On this computer
// a name that cannot be looked at (a folder this account may not search, a loop of links) throws
// with the system's words, never counts as no database; the server's routines throw
// EServerFileReach for it.
bool databaseThere(const QString& database)
{
    if (ConnectMode != cmStandAlone)
        return dm().FExist(database, ConnectMode);
    const QByteArray name = QFile::encodeName(database);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0)
        return S_ISREG(st.st_mode);
    const int err = errno;
    if (SurelyAbsent(name.constData()))
        return false;
    throw std::runtime_error(SystemErrorText(err).toStdString());
}

// Shuts down the database of each folder that has one, noting it in shutDown. A refusal stops
// there, with the folder and the engine's or the system's words in reason, and the folder in
// refusedFolder.
DataSetGate::Refusal shutDownEach(const QStringList& folders, QStringList& shutDown, QString& reason,
                                  QString& refusedFolder)
{
    for (const QString& folder : folders) {
        const QString database = databaseIn(folder);
        try {
            if (!databaseThere(database))
                continue;
            gateServices().Shutdown(database);
            shutDown << database;
        } catch (const FbError& e) {
            refusedFolder = folder;
            reason = QStringLiteral("%1\r%2").arg(folder, e.Message());
            return e.RefusesShutdown() ? DataSetGate::Refusal::InUse : DataSetGate::Refusal::Failed;
        } catch (const std::exception& e) {
            refusedFolder = folder;
            reason = QStringLiteral("%1\r%2").arg(folder, ExceptionText(e));
            return DataSetGate::Refusal::Failed;
        }
    }
    return DataSetGate::Refusal::None;
}

// Brings back online what shutDownEach shut down; false when one of them stays shut down.
bool bringEachOnline(QStringList& shutDown, const QString& context)
{
    bool online = true;
    for (const QString& database : std::as_const(shutDown))
        online = BringDatabaseOnline(database, context) && online;
    shutDown.clear();
    return online;
}

// An area's folder and its distributed sets' folders: its sub-folders, but for the hidden ones
// (a swap's work folders, never a data set of the area).
QStringList areaFolders(const QString& area)
{
    QStringList folders{area};
    for (const QString& sub : fnGetSubFolderList(area, false))
        if (!QFileInfo(sub).fileName().startsWith(u'.'))
            folders << sub;
    return folders;
}

// Brings back online the databases of the folders a gone run's hold covered; false when one of
// them stays shut down (its record stays, and the next list read tries again).
bool bringGoneRunsHoldOnline(const QStringList& folders, const QString& context)
{
    bool online = true;
    for (const QString& folder : folders)
        online = BringDatabaseOnline(databaseIn(folder), context) && online;
    return online;
}

// Whether the folder holds a data set although the row, as the catalogue holds it now, names
// none (a free row): a set copied in by hand, or one whose row was lost.
bool holdsUnlistedDataSet(TDataSentakuListCtl& list, int32_t rec, const QString& folder)
{
    if (folder.isEmpty() || !dm().FExist(databaseIn(folder), ConnectMode))
        return false;
    TDataListRec row;
    row.REC = rec;
    list.GetDataListRecord(0, row, false);
    return row.ENTTEXT.trimmed().isEmpty() || IsFreeAreaName(row.ENTTEXT);
}

void logUndone(const QString& context, const QString& whose)
{
    WriteErrorLog(context, QStringLiteral("中断された処理が停止したデータベースを使用できる状態に戻しました。 %1").arg(whose));
}

// BringDatabaseOnline, with the engine's or the system's words when the database stays shut
// down (logged under context); empty when it is online.
QString bringOnline(const QString& database, const QString& context)
{
    try {
        if (FaultFails("bring-online"))
            throw std::runtime_error("the engine did not bring the database online");
        if (databaseThere(database))
            gateServices().BringOnline(database);
        return {};
    } catch (const FbError& e) {
        if (e.HasCode(kIscBadShutdownMode))
            return {};
        FbErrorLog(e, context, QString(), false);
        return e.Message();
    } catch (const std::exception& e) {
        WriteErrorLog(context, ExceptionText(e));
        return ExceptionText(e);
    }
}

} // namespace

bool BringDatabaseOnline(const QString& database, const QString& context)
{
    return bringOnline(database, context).isEmpty();
}

DataSetGate::DataSetGate(TDataSentakuListCtl& list, int32_t rec, const QStringList& folders, EngineHold engineHold)
    : m_list(list)
    , m_rec(rec)
    , m_folders(folders)
    , m_engineHold(engineHold)
{
}

DataSetGate::~DataSetGate()
{
    Release();
}

DataSetGate::Refusal DataSetGate::Take(RunLockKind kind, Row row, Target target)
{
    const int32_t loginCode = SystemDef().LOGINCODE;
    // A run that holds the row already is bringing back the set it carried out of it.
    const bool bringBack = row == Row::OperatorsLock && m_list.HoldsRunDataLock(m_rec);
    if (row == Row::Take) {
        if (!m_list.TakeRunDataLock(m_rec, loginCode, kind))
            return Refusal::RowHeld;
        m_rowHeld = true;
    }
    // Asked under the row's lock, so that nobody lists or frees the row in between.
    if (target == Target::RowsFolder && !bringBack && holdsUnlistedDataSet(m_list, m_rec, m_folders.value(0))) {
        m_refusedFolder = m_reason = m_folders.first();
        Release();
        return Refusal::UnlistedSet;
    }
    // Recorded first: a run cut between the record and the shutdown leaves a record of
    // databases that are still online, which the next read's undo leaves as they are.
    if (!m_list.RecordRunHold(m_rec, loginCode)) {
        m_reason = QStringLiteral("データのロックに失敗しました。");
        Release();
        return Refusal::Failed;
    }
    m_recorded = true;
    FaultPoint("gate-recorded");
    const QStringList gateShutsDown = m_engineHold == EngineHold::ByGate ? m_folders : m_folders.mid(1);
    const Refusal refusal = shutDownEach(gateShutsDown, m_shutDown, m_reason, m_refusedFolder);
    if (refusal != Refusal::None) {
        WriteErrorLog(QStringLiteral("DataSetGate.Take"), m_reason);
        Release();
        return refusal;
    }
    FaultPoint("gate-shut-down");
    return Refusal::None;
}

DataSetGate::Refusal DataSetGate::TryActsHold()
{
    const QString context = QStringLiteral("DataSetGate.TryActsHold");
    QStringList tried;
    Refusal refusal = shutDownEach(m_folders.mid(0, 1), tried, m_reason, m_refusedFolder);
    if (refusal == Refusal::None && !tried.isEmpty()) {
        if (const QString stays = bringOnline(tried.first(), context); !stays.isEmpty()) {
            // Shut down by this gate now: the release tries again, and keeps the record when
            // it cannot.
            m_shutDown << tried.first();
            m_refusedFolder = m_folders.first();
            m_reason = QStringLiteral("%1\r%2").arg(m_refusedFolder, stays);
            refusal = Refusal::Failed;
        }
    }
    if (refusal != Refusal::None) {
        WriteErrorLog(context, m_reason);
        Release();
    }
    return refusal;
}

bool DataSetGate::Release()
{
    const bool online = bringEachOnline(m_shutDown, QStringLiteral("DataSetGate.Release"));
    bool given = true;
    if (m_recorded && online)
        given = m_list.ClearRunHold(m_rec);
    else if (m_recorded) // the record stays: the next list read tries again
        m_list.LeaveRunHold(m_rec);
    m_recorded = false;
    if (m_rowHeld)
        given = m_list.ReleaseRunDataLock(m_rec, SystemDef().LOGINCODE) && given;
    m_rowHeld = false;
    return given;
}

QStringList RowDataFolders(TDataSentakuListCtl& list, int32_t rec)
{
    TDataListRec row;
    row.REC = rec;
    list.GetDataListRecord(0, row, false);
    QStringList folders = list.ChildDataPaths(rec);
    folders.prepend(DataPathOf(row));
    folders.removeAll(QString());
    return folders;
}

bool CopyHeldDatabase(const QString& from, const QString& to)
{
    return QFile::copy(from, to) && BringDatabaseOnline(to, QStringLiteral("DataSetGate.CopyHeldDatabase"));
}

std::vector<int32_t> UndoEndedRunHolds(TDataSentakuListCtl& list)
{
    std::vector<int32_t> undone;
    for (const int32_t rec : list.EndedRunHolds()) {
        if (!bringGoneRunsHoldOnline(RowDataFolders(list, rec), QStringLiteral("DataSetGate.UndoEndedRunHolds")))
            continue;
        list.ClearRunHold(rec);
        logUndone(QStringLiteral("DataSetGate.UndoEndedRunHolds"), QString::number(rec));
        undone.push_back(rec);
    }
    return undone;
}

SharedAreaGate::SharedAreaGate(TDataSentakuListCtl& list, const QString& area)
    : m_list(list)
    , m_area(fnExcludeBackslash(area))
{
}

SharedAreaGate::~SharedAreaGate()
{
    Release();
}

DataSetGate::Refusal SharedAreaGate::Take()
{
    switch (m_list.RecordAreaHold(m_area)) {
    case TDataSentakuListCtl::AreaHoldRecord::Held:
        return DataSetGate::Refusal::RowHeld;
    case TDataSentakuListCtl::AreaHoldRecord::Failed:
        m_reason = QStringLiteral("データのロックに失敗しました。");
        return DataSetGate::Refusal::Failed;
    case TDataSentakuListCtl::AreaHoldRecord::Recorded:
        break;
    }
    m_recorded = true;
    FaultPoint("area-gate-recorded");
    const DataSetGate::Refusal refusal = shutDownEach(areaFolders(m_area), m_shutDown, m_reason, m_refusedFolder);
    if (refusal != DataSetGate::Refusal::None) {
        WriteErrorLog(QStringLiteral("SharedAreaGate.Take"), m_reason);
        Release();
        return refusal;
    }
    FaultPoint("area-gate-shut-down");
    return refusal;
}

void SharedAreaGate::Release()
{
    const bool online = bringEachOnline(m_shutDown, QStringLiteral("SharedAreaGate.Release"));
    if (m_recorded && online)
        m_list.ClearAreaHold(m_area);
    else if (m_recorded) // the record stays: the next list read tries again
        m_list.LeaveAreaHold(m_area);
    m_recorded = false;
}

void UndoEndedAreaHolds(TDataSentakuListCtl& list)
{
    for (const QString& area : list.EndedAreaHolds()) {
        if (!bringGoneRunsHoldOnline(areaFolders(area), QStringLiteral("DataSetGate.UndoEndedAreaHolds")))
            continue;
        list.ClearAreaHold(area);
        logUndone(QStringLiteral("DataSetGate.UndoEndedAreaHolds"), area);
    }
}
