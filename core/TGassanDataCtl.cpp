/*
 * Keeps the list of distributed sets under a parent set and makes new ones. The parent path is set
 * first; SetPrepared(1) or ReadGassanInfo then fills the parent's facts and m_childFolders, on
 * which MakeBunsanData relies for naming and row numbers. A new set is copied from the parent's
 * database into a work folder, emptied by AccDataSyokika, listed in the catalogue and renamed
 * last. NewPath, NewName, WorkInfo and WorkRow carry the state between these steps, so one object
 * makes one set at a time.
 */
#include "core/TGassanDataCtl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <stdexcept>

#include "core/AccReg.h"
#include "core/AppGlobals.h"
#include "core/DataSetGate.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/GassanReg.h"
#include "core/TACCINF.h"
#include "core/TDM.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/FaultSeam.h"

namespace {

const QString msgSyokikaFailed = QStringLiteral("分散入力用データの初期化に失敗しました。");
// The hidden folder a distributed set is made in before it takes its numbered name.
const QString kWorkFolderPrefix = QStringLiteral(".new-");

// Leading zeros are accepted, so "007" gives 7, while "00", "-3" and ".new-004" are refused. For
// "00" n is still set to 0, which ReadGassanInfo uses.
bool positiveNumber(const QString& name, int& n)
{
    bool ok = false;
    n = name.toInt(&ok);
    return ok && n > 0;
}

} // namespace

TGassanDataCtl::TGassanDataCtl()
    : ListCtl(std::make_unique<TDataSentakuListCtl>())
{
    ListCtl->FConnectMode = ConnectMode;
    DataInfo.Mode = ConnectMode;
}

TGassanDataCtl::~TGassanDataCtl() = default;

// The trailing separator is dropped so that the same folder is not taken for a new one. A change
// only clears the flag; the old child list stays until the next ReadGassanInfo.
void TGassanDataCtl::SetParentPath(const QString& path)
{
    const QString folder = fnExcludeBackslash(path);
    if (folder == m_parentPath)
        return;
    m_parentPath = folder;
    FPrepared = 0;
}

void TGassanDataCtl::SetParentRec(int32_t rec)
{
    if (rec == m_parentRec)
        return;
    m_parentRec = rec;
    FPrepared = 0;
}

void TGassanDataCtl::SetPrepared(int flag)
{
    FPrepared = uint8_t(flag);
    if (flag == 1)
        ReadGassanInfo();
}

// Connects to folder and leaves the connection open for the caller to close. A refused connection,
// or a company record that cannot be read, gives the default facts.
TGassanDataCtl::CompanyFacts TGassanDataCtl::readCompany(const QString& folder)
{
    CompanyFacts facts;
    TDM& d = dm();
    if (!d.fnAccDatConnected(SystemDef().HOSTNAME, folder, false))
        return facts;
    // The process's company record belongs to the data set in use: it is read here and put back.
    const TACCINF saved = AccInf();
    if (d.fnGetAccInfo()) {
        const TACCINF& company = AccInf();
        facts.kind = company.合算データ区分;
        facts.siten = company.SITEN;
        facts.facilityKind = TDM::IsMedicalData(company.DATATYPE, company.CODETYPE);
    }
    AccInf() = saved;
    return facts;
}

// For a parent that is not consolidating, the catalogue rows make up the list. For a consolidating
// one the folders found on disk are the list already and a row only supplies its ROWNO; a folder
// without a row keeps its position number, and a row without a folder is passed over.
void TGassanDataCtl::readChildRows(int kind)
{
    TDataSentakuRec parent;
    ListCtl->InitDataListRecord(parent, m_parentPath);
    parent.REC = m_parentRec;
    parent.GASSAN = uint8_t(kind);
    ListCtl->GetDataListChildRecord(parent, true);
    if (!IsConsolidatingKind(kind)) {
        for (TDataListRec child : parent.CHILDREN) {
            MakeDataPath(child);
            m_childFolders.push_back({child.REC, child.ROWNO, QString(), child.DATAPATH});
        }
        return;
    }
    for (TGassanChildFolder& entry : m_childFolders) {
        for (TDataListRec child : parent.CHILDREN) {
            MakeDataPath(child);
            if (child.PASNAME == entry.Folder || child.DATAPATH == entry.Folder) {
                entry.ROWNO = child.ROWNO;
                break;
            }
        }
    }
}

void TGassanDataCtl::ReadGassanInfo()
{
    if (m_parentPath.isEmpty() || ConnectMode != cmStandAlone)
        return;
    FPrepared = 1;
    ListCtl->GetDataListRecNo(m_parentPath, m_parentRec);
    m_gassanInfo = {m_parentRec, m_parentPath, 0};
    TDataListRec parentRow;
    ListCtl->InitDataListRecord(parentRow, m_parentPath);
    parentRow.REC = m_parentRec;
    ListCtl->GetDataListRecord(0, parentRow, true);
    ParentNetDrive = parentRow.NETDRIVE;
    ParentPasName = parentRow.NETDRIVE == 1 ? parentRow.PASNAME : QString();
    m_childFolders.clear();

    TDM& d = dm();
    // Taken before readCompany connects, so that the end closes only a connection opened for this
    // reading.
    const bool wasOpen = d.IBDatabaseDAT.Connected();
    const CompanyFacts company = readCompany(m_parentPath);
    m_facilityKind = company.facilityKind;
    if (IsConsolidatingKind(company.kind)) {
        m_gassanInfo.SITEN = company.siten;
        for (const QString& name : fnGetSubFolderList(m_parentPath, true)) {
            int n = 0;
            const bool taken = positiveNumber(name, n) || (company.facilityKind && name == QLatin1String("00"));
            if (!taken)
                continue;
            // Provisional until readChildRows: folders 001 and 003 get 1 and 2, and if the
            // catalogue lists 003 as row 5, its entry ends with 5.
            const int32_t position = int32_t(m_childFolders.size()) + 1;
            // With SITEN set, 7 becomes the code "07", kept as the name too; otherwise the folder
            // is "007" and the name stays empty.
            if (company.siten != 0) {
                const QString code = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
                m_childFolders.push_back({m_parentRec, position, code, JoinPath(m_parentPath, code)});
            } else {
                m_childFolders.push_back({m_parentRec, position, QString(),
                                          JoinPath(m_parentPath, QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')))});
            }
        }
    }
    readChildRows(company.kind);
    if (!wasOpen)
        d.AccDatDisconnect(m_parentPath, false, false);
}

int TGassanDataCtl::IndexOfPath(const QString& folder) const
{
    for (size_t i = 0; i < m_childFolders.size(); ++i)
        if (m_childFolders[i].Folder == folder)
            return int(i);
    return -1;
}

// Entries 1 and 4 give 5 for add 1; the gap is not filled. An empty list gives add - 1, a case
// makeInWorkFolder does not meet, as its new entry is in the list before it asks.
int32_t TGassanDataCtl::NextChildNo(int add) const
{
    if (m_childFolders.empty())
        return add - 1;
    int32_t highest = 0;
    for (const TGassanChildFolder& entry : m_childFolders)
        highest = std::max(highest, entry.ROWNO);
    return highest + add;
}

// Counts on from the highest numbered subfolder: for add 1, 001 and 003 give 004, an empty parent
// gives 001, and an existing 999 ends in the exception. Names that are no number count as 0. A
// missing parent leaves name empty, which MakeBunsanData turns into false.
void TGassanDataCtl::GetNextFolderName(const QString& parent, int add, QString& name)
{
    name.clear();
    if (!QFileInfo(parent).isDir())
        return;
    int highest = 0;
    for (const QString& sub : fnGetSubFolderList(parent, true)) {
        bool ok = false;
        const int n = sub.toInt(&ok);
        highest = std::max(highest, ok ? n : 0);
    }
    const int n = highest + add;
    if (n > 999)
        throw std::runtime_error("作成できるフォルダ名は[999]までです。");
    name = QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

void TGassanDataCtl::removeNewFolder()
{
    TDM& d = dm();
    // A database open inside the folder is let go first, as it would keep the folder from being
    // removed. Both paths end in a separator for the comparison, so that ".new-01" does not match
    // a database under ".new-012".
    if (d.IBDatabaseDAT.Connected() && fnIncludeBackslash(d.IBDatabaseDAT.FilePath()).startsWith(fnIncludeBackslash(NewPath)))
        d.AccDatDisconnect(NewPath, false, false);
    // gate: the distributed set this run was making in its own work folder and never listed
    fnRemoveDirectory(NewPath, false, true);
    NewPath.clear();
    NewName.clear();
}

bool TGassanDataCtl::MakeBunsanData(const QString& name)
{
    // m_gassanInfo must have been read before. With SITEN set the caller has to give the name, and
    // an empty one returns false; without it an empty name takes the next number and NewName stays
    // empty.
    const bool branches = m_gassanInfo.SITEN != 0;
    QString folderName = name;
    NewName.clear();
    if (!branches && folderName.isEmpty())
        GetNextFolderName(m_parentPath, 1, folderName); // a refusal passes to the caller
    if (branches)
        NewName = name;
    if (folderName.isEmpty())
        return false;
    const QString finalPath = JoinPath(m_parentPath, folderName);
    if (QFileInfo::exists(finalPath)) // never built over a folder that is already there
        return false;
    // The row is this run's for the whole act, so that the next start undoes what a cut run left
    // (UndoCutBunsanData) and a second one on the same row is refused.
    const QString inUse = QStringLiteral("合算データが他のオペレータまたはプログラムで使用中のため、分散データの追加は行えません。");
    const int32_t loginCode = SystemDef().LOGINCODE;
    if (!ListCtl->TakeRunDataLock(m_parentRec, loginCode, RunLockKind::NewDistributed))
        throw std::runtime_error(inUse.toStdString());
    const bool made = makeInWorkFolder(folderName, finalPath, inUse);
    ListCtl->ReleaseRunDataLock(m_parentRec, loginCode);
    return made;
}

bool TGassanDataCtl::makeInWorkFolder(const QString& folderName, const QString& finalPath, const QString& inUse)
{
    // Made in a hidden work folder and given its name only once it is listed: a cut run leaves
    // no folder that looks like a distributed set.
    NewPath = JoinPath(m_parentPath, kWorkFolderPrefix + folderName);
    // A work folder that already exists is not this call's, so it stays on disk and only the names
    // are cleared; removeNewFolder would delete it.
    if (QFileInfo::exists(NewPath) || !fnForceDirectories(NewPath)) {
        NewPath.clear();
        NewName.clear();
        return false;
    }
    TDM& d = dm();
    const QString source = JoinPath(m_parentPath, DataDbFileName);
    // The consolidated set's database is never copied while it is attached.
    if (d.IBDatabaseDAT.Connected() && d.IBDatabaseDAT.FilePath() == source)
        d.AccDatDisconnect(m_parentPath, false, false);
    // Nor while another program writes in it: it is copied under the engine's exclusive hold,
    // which one attached refuses.
    {
        DataSetGate gate(*ListCtl, m_parentRec, {m_parentPath});
        if (gate.Take(RunLockKind::NewDistributed, DataSetGate::Row::OperatorsLock) != DataSetGate::Refusal::None) {
            removeNewFolder();
            throw std::runtime_error(QStringLiteral("%1\r%2").arg(inUse, gate.Reason()).toStdString());
        }
        if (!CopyHeldDatabase(source, JoinPath(NewPath, DataDbFileName))) {
            gate.Release();
            removeNewFolder();
            return false;
        }
    }
    FaultPoint("distributed-copied");
    try {
        AccDataSyokika();
    } catch (const std::exception&) {
        removeNewFolder(); // already reported
        return false;
    }
    FaultPoint("distributed-emptied");

    // An entry for this path can exist already when a catalogue row names a folder that is gone;
    // it is then reused instead of listed twice.
    int index = IndexOfPath(finalPath);
    if (index < 0) {
        m_childFolders.push_back({});
        index = int(m_childFolders.size()) - 1;
    }
    TGassanChildFolder& entry = m_childFolders[size_t(index)];
    entry.REC = m_parentRec;
    entry.ROWNO = NextChildNo(1);
    entry.Name = NewName.isEmpty() ? QString() : folderName;
    entry.Folder = finalPath;

    if (ParentNetDrive != 0) {
        ListCtl->InitDataListRecord(WorkRow, JoinPath(ParentPasName, folderName));
        WorkRow.NETDRIVE = ParentNetDrive;
        WorkRow.KYOYULOCK = 1;
    } else {
        ListCtl->InitDataListRecord(WorkRow, finalPath);
    }
    WorkRow.REC = entry.REC;
    WorkRow.ROWNO = entry.ROWNO;
    WorkRow.GASSAN = kGassanChild;
    // WorkInfo was read from the emptied copy at the end of AccDataSyokika, so the listing cannot
    // come before that call.
    ListCtl->SetDataListRecFromInfo(WorkInfo, WorkRow);
    const bool listed = ListCtl->UpdateDataListChildRecord(WorkRow, 0, true);
    if (listed)
        FaultPoint("distributed-listed");
    // gate: this run's new set given its name; the rename never goes over a folder that is there
    if (!listed || !QDir().rename(NewPath, finalPath)) {
        // A copy the catalogue does not list, or a row without its folder, would be an orphan.
        if (listed)
            ListCtl->DeleteDataListChildRecord(WorkRow, true);
        m_childFolders.erase(m_childFolders.begin() + index);
        removeNewFolder();
        return false;
    }
    NewPath.clear();
    NewName.clear();
    FaultPoint("distributed-made");
    return true;
}

// For the work folder ".new-004" the final path ends in 004. A row for 004 is deleted if folder
// 004 does not exist; if it does, the row stays and only the work folder goes.
void TGassanDataCtl::UndoCutBunsanData(TDataSentakuListCtl& list, int32_t rec, const QString& parentFolder)
{
    TDataSentakuRec parent;
    parent.REC = rec;
    list.GetDataListRecord(0, parent, false);
    list.GetDataListChildRecord(parent, false);
    for (const QString& work : QDir(parentFolder).entryList({kWorkFolderPrefix + u'*'}, QDir::Dirs | QDir::Hidden)) {
        // Rows go before the work folder, because its name is what leads to the row: after a cut
        // between the two, the next call can still finish.
        const QString finalPath = JoinPath(parentFolder, work.mid(kWorkFolderPrefix.size()));
        // Listed and cut before its folder took its name: the row goes with the copy.
        for (TDataListRec child : parent.CHILDREN) {
            MakeDataPath(child);
            if (fnExcludeBackslash(child.DATAPATH) == finalPath && !QFileInfo::exists(finalPath))
                list.DeleteDataListChildRecord(child, false);
        }
        // gate: the work folder of a cut run that made a distributed set, never a listed set's
        fnRemoveDirectory(JoinPath(parentFolder, work), false, false);
    }
}

// Turns the copy in NewPath into an empty set: account rows stay with their amounts at zero,
// journal rows are deleted and numbering starts again. It needs m_facilityKind and NewName set
// before, leaves WorkInfo filled for the catalogue row and reports failure by throwing, upon which
// the caller removes the folder.
void TGassanDataCtl::AccDataSyokika()
{
    TDM& d = dm();
    if (!d.fnAccDatConnected(SystemDef().HOSTNAME, NewPath, true))
        throw std::runtime_error(msgSyokikaFailed.toStdString()); // the connection reported why
    // Taken before the guard is made; an error other than FbError is shown here only when no
    // transaction was running.
    const bool wasActive = d.IBTransactionDAT.InTransaction();
    try {
        FbTransactionGuard tr(d.IBTransactionDAT);
        auto run = [&tr](const QString& sql) {
            FbQuery q(tr, sql);
            q.ExecQuery();
        };
        {
            FbQuery q(tr, QStringLiteral("UPDATE ACCDEF1"));
            q.AddLine(QStringLiteral("SET KANSA_FIXDATE=:KANSA_FIXDATE,KANSA_DATE=:KANSA_DATE,KANSA_LOCK=:KANSA_LOCK"));
            q.AddLine(QStringLiteral("WHERE REC=1"));
            const QDateTime zero(kZeroDate, QTime(0, 0));
            q.Bind({{"KANSA_FIXDATE", zero}, {"KANSA_DATE", zero}, {"KANSA_LOCK", 0}});
            q.ExecQuery();
        }
        QString sz = QStringLiteral("UPDATE KAMOKU_SZ SET KAISIZAN=0,");
        // Adds HAIBUN01=0 to HAIBUN16=0, each with its comma, so another column must follow the
        // loop.
        for (int i = 1; i <= 16; ++i)
            sz += QStringLiteral("HAIBUN%1=0,").arg(i, 2, 10, QLatin1Char('0'));
        run(sz + QStringLiteral("KAKOZAN=0,KISHU_KOMI=0,KISHU_NUKI=0"));
        run(QStringLiteral("UPDATE KAMOKU_MS SET KAR_NUK=0,KAR_TAX=0,KAS_NUK=0,KAS_TAX=0,"
                           "BYOSAN=0,BYOSOKU=0,RYOSAN=0,KAR_IKKATSU=0,KAS_IKKATSU=0"));
        QString kakozan = QStringLiteral("UPDATE KAKOZAN SET KISHU=0,");
        // arg replaces each %1 in the text, so 3 gives KOMIZAN_3, NUKIZAN_3, IKKATSU_3 and
        // HAIBUN_3, without the zero padding used for KAMOKU_SZ.
        for (int i = 1; i <= 16; ++i)
            kakozan += QStringLiteral("KOMIZAN_%1=0,NUKIZAN_%1=0,IKKATSU_%1=0,HAIBUN_%1=0,").arg(i);
        run(kakozan + QStringLiteral("TRIGGER_SWITCH=1"));
        run(QStringLiteral("UPDATE KAMOKU_TAX SET KAR=0,KAS=0"));
        run(QStringLiteral("UPDATE SISETUMST SET SIWAKECOUNT=0"));

        for (const char* table : {"SIWAKE", "KAKOSIWAKE1", "KAKOSIWAKE2", "KS_SISAN"})
            run(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        // A generator at 0 hands out 1 on the next step of one. Firebird generators stand outside
        // transaction control, so a rollback would not bring the old values back; the caller
        // deletes a failed copy anyway.
        run(QStringLiteral("SET GENERATOR SIWAKE_REC_GEN TO 0"));
        for (int i = 0; i <= 99; ++i)
            run(QStringLiteral("SET GENERATOR SIWAKE%1_GEN TO 0").arg(i, 2, 10, QLatin1Char('0')));
        run(QStringLiteral("SET GENERATOR KSSISAN_GEN TO 0"));

        const QString group = QStringLiteral("基本設定");
        // The copy still carries the parent's own values for these two, which would describe it as
        // the parent set.
        PutAccReg(group, QStringLiteral("合算データ区分"), QStringLiteral("整数"), 10);
        PutAccReg(group, QStringLiteral("合算データ数"), QStringLiteral("整数"), 0);

        if (m_facilityKind) {
            FbQuery q(tr, QStringLiteral("DELETE FROM SISETUMST"));
            q.AddLine(QStringLiteral("WHERE (SCODE NOT IN (:BLANK, :NEWNAME))"));
            q.Bind({{"BLANK", QStringLiteral(" ")}, {"NEWNAME", NewName}});
            q.ExecQuery();
            if (NewName == QLatin1String("00")) {
                // Finds the combinations with a single row. A lone blank-code row is deleted
                // below; with rows ' ' and '01' the count is 2 and both stay. A lone '01' is found
                // too, but the DELETE asks for ' ' and matches nothing.
                FbQuery single(tr, QStringLiteral("SELECT ' ' AS SCODE,KCODE,HCODE,BCODE FROM KAMOKU_SZ"));
                single.AddLine(QStringLiteral("GROUP BY KCODE,HCODE,BCODE"));
                single.AddLine(QStringLiteral("HAVING COUNT(SCODE)=1"));
                FbQuery del(tr, QStringLiteral("DELETE FROM KAMOKU_SZ"));
                del.AddLine(QStringLiteral("WHERE SCODE=:SCODE AND KCODE=:KCODE AND HCODE=:HCODE AND BCODE=:BCODE"));
                for (single.Open(); !single.Eof(); single.Next()) {
                    del.Bind({{"SCODE", single.FieldByName(QStringLiteral("SCODE")).AsString()},
                              {"KCODE", single.FieldByName(QStringLiteral("KCODE")).AsString()},
                              {"HCODE", single.FieldByName(QStringLiteral("HCODE")).AsString()},
                              {"BCODE", single.FieldByName(QStringLiteral("BCODE")).AsString()}});
                    del.ExecQuery();
                }
                single.Close();
            }
        }
        tr.Commit();
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TGassanDataCtl.AccDataSyokika"), msgSyokikaFailed);
        throw;
    } catch (const std::exception& e) {
        if (!wasActive)
            fnShowError(msgSyokikaFailed, ExceptionText(e));
        throw;
    }
    // Closed before the caller renames the folder, since Windows refuses to rename a folder with
    // an open file in it.
    d.AccDatDisconnect(NewPath, true, false);
    DataInfo.ReadDataInfo(NewPath, WorkInfo);
}

bool TGassanDataCtl::WriteGassanReg(int kind, int count)
{
    if (m_parentPath.isEmpty())
        return false;
    // The leading :: reaches the free function; without it the name would mean this member, which
    // takes two arguments.
    return ::WriteGassanReg(SystemDef().HOSTNAME, m_parentPath, kind, count);
}
