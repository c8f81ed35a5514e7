/*
 * Keeps a list of data places in memory and in step with DATAPLACEMAN. Load fills Entries in
 * display order, Save writes the entries whose State is not Unchanged, and the index lookups read
 * Entries as last loaded. An index therefore holds only until the next Load, and GetPlaceNames
 * loads again by itself. The catalogue rows of a place live in DATALIST_EX and are made or removed
 * in the same transaction as the change of its name.
 */
#include "core/TDataPlaceTable.h"

#include <stdexcept>

#include "core/DataListProcedure.h"
#include "core/FbErrorLog.h"
#include "core/TAppInfoRec.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

// The rows a named place's catalogue block takes.
int catalogueRows()
{
    // A count of zero or less means no setting, and the block then takes 120 rows.
    return AppInfo().DataListCnt > 0 ? AppInfo().DataListCnt : 120;
}

int countPlaces(FbTransactionGuard& tr, bool namedOnly)
{
    FbQuery q(tr, QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM DATAPLACEMAN"));
    if (namedOnly)
        q.AddLine(QStringLiteral("WHERE NAME<>''"));
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInteger();
}

void insertFirstUseRows(FbTransactionGuard& tr)
{
    const QString sysDir = SystemDef().SYSDIR;
    FbQuery q(tr, QStringLiteral("INSERT INTO DATAPLACEMAN(REC,ORDERKBN,NAME,PATH)\nVALUES(:REC,:ORDERKBN,:NAME,:PATH)"));
    // Place 0 is named after the system folder, or by a fixed text when that path is longer than
    // 40 characters. The others stay unnamed: place 7 gets ORDERKBN 8 and a path ending in 07.
    for (int rec = 0; rec < TDataPlaceTable::kPlaceCount; ++rec) {
        QString name, path = sysDir;
        if (rec == 0)
            name = sysDir.size() > 40 ? QStringLiteral("標準の場所") : sysDir;
        else
            path += QStringLiteral("%1").arg(rec, 2, 10, QLatin1Char('0'));
        q.Bind({{"REC", rec}, {"ORDERKBN", rec + 1}, {"NAME", name}, {"PATH", path}});
        q.ExecQuery();
    }
}

// What the catalogue procedure did decides, not its text, which may be another build's: rows
// of the place that share a folder (row 10,001 that of row 1, under the four-digit rule) end
// the save, and the transaction's guard takes the rows back.
void refuseSharedFolders(FbTransactionGuard& tr, const TDataPlaceEntry& e)
{
    FbQuery q(tr, QStringLiteral("SELECT FIRST 1 MAX(PASNAME) FROM DATALIST_EX WHERE DATAPLACEREC=:REC"));
    // Grouping by the upper-cased path counts folders that differ only in case as one; MAX picks
    // one stored spelling for the message.
    q.AddLine(QStringLiteral("GROUP BY UPPER(PASNAME) HAVING COUNT(*) > 1"));
    q.Bind({{"REC", e.REC}});
    q.Open();
    const QString shared = q.Eof() ? QString() : q.Field(0).AsString().trimmed();
    q.Close();
    if (!shared.isEmpty())
        throw std::runtime_error(QStringLiteral("データの場所「%1」は作成しませんでした。システムデータベースの手続き "
                                                "SP_DATALIST_INSERT が、複数のデータに同じフォルダ（%2）を割り当てたためです。\r"
                                                "データベースの所有者（SYSDBA など）でログオンし、手続きを更新して下さい。")
                                     .arg(e.NAME, shared)
                                     .toStdString());
}

} // namespace

void TDataPlaceTable::Load(bool namedOnly)
{
    FbTransactionGuard tr(dm().IBTransactionDEF);
    // Counts unnamed places too, even for a named-only load: a table that merely has no named
    // place must not get its first rows again.
    if (countPlaces(tr, false) == 0)
        insertFirstUseRows(tr);
    Entries.clear();
    Entries.reserve(size_t(countPlaces(tr, namedOnly)));
    FbQuery q(tr, QStringLiteral("SELECT REC,ORDERKBN,NAME,PATH FROM DATAPLACEMAN"));
    if (namedOnly)
        q.AddLine(QStringLiteral("WHERE NAME<>''"));
    // REC settles the order of places with equal ORDERKBN.
    q.AddLine(QStringLiteral("ORDER BY ORDERKBN,REC"));
    for (q.Open(); !q.Eof(); q.Next()) {
        TDataPlaceEntry e;
        e.REC = q.Field(0).AsInteger();
        e.ORDERKBN = q.Field(1).AsInteger();
        e.NAME = q.Field(2).AsString().trimmed();
        e.PATH = q.Field(3).AsString().trimmed();
        Entries.push_back(e);
    }
    q.Close();
    tr.Commit();
}

bool TDataPlaceTable::CanNamePlace()
{
    const int listCount = catalogueRows();
    if (listCount <= kFourDigitRowLimit)
        return true;
    FbTransactionGuard tr(dm().IBTransactionDEF);
    const bool fourDigit = HoldsFourDigitFolderRule(tr);
    // Ends the check before the message, so a transaction started here does not stay open while
    // the operator reads.
    tr.Commit();
    if (fourDigit) {
        fnShowError(QStringLiteral("システムデータベースの手続き SP_DATALIST_INSERT が古いため、10,000 件目からの"
                                   "データが 1 件目からのデータと同じフォルダになります。"
                                   "データの場所は作成できません（データの件数の設定 %1 件）。\r"
                                   "データベースの所有者（SYSDBA など）でログオンすると手続きが更新され、"
                                   "作成できるようになります。")
                        .arg(listCount),
                    QString());
        return false;
    }
    return true;
}

void TDataPlaceTable::Save()
{
    FbTransactionGuard tr(dm().IBTransactionDEF);
    const int listCount = catalogueRows();
    for (const TDataPlaceEntry& e : Entries) {
        if (e.State == TDataPlaceEntry::Unchanged)
            continue;
        // Runs for a freed place too, and before its rows are deleted. PATH is not written back.
        FbQuery update(tr, QStringLiteral("UPDATE DATAPLACEMAN SET ORDERKBN=:ORDERKBN,NAME=:NAME\nWHERE REC=:REC"));
        update.Bind({{"ORDERKBN", e.ORDERKBN}, {"NAME", e.NAME}, {"REC", e.REC}});
        update.ExecQuery();
        if (e.State == TDataPlaceEntry::Named) {
            FbQuery rows(tr, QStringLiteral("SELECT REC FROM SP_DATALIST_INSERT(:REC,:PATH,:MAXCNT)"));
            rows.Bind({{"REC", e.REC}, {"PATH", e.PATH}, {"MAXCNT", listCount}});
            // The procedure is read as a selectable one, which works only as its rows are fetched;
            // the empty loop must run to the end for the whole block to be made.
            for (rows.Open(); !rows.Eof(); rows.Next()) {
            }
            rows.Close();
            // Reads inside the same transaction, so it sees the new rows before they are
            // committed.
            refuseSharedFolders(tr, e);
        } else if (e.State == TDataPlaceEntry::Freed) {
            // Removes catalogue rows only; the data folders are not touched here.
            FbQuery remove(tr, QStringLiteral("DELETE FROM DATALIST_EX\nWHERE DATAPLACEREC=:REC"));
            remove.Bind({{"REC", e.REC}});
            remove.ExecQuery();
        }
    }
    tr.Commit();
    // Reached only after the commit: a failed save keeps the marks, so the entries still count as
    // changed.
    for (TDataPlaceEntry& e : Entries)
        e.State = TDataPlaceEntry::Unchanged;
}

bool TDataPlaceTable::HoldsData(int32_t rec, int mode)
{
    // The paths are collected first and the transaction left before the disk is asked, as folder
    // checks can be slow. Blank paths are skipped and the first folder found settles the answer.
    QStringList folders;
    {
        FbTransactionGuard tr(dm().IBTransactionDEF);
        FbQuery q(tr, QStringLiteral("SELECT PASNAME FROM DATALIST_EX\nWHERE (DATAPLACEREC=:REC)\nORDER BY REC"));
        q.Bind({{"REC", rec}});
        for (q.Open(); !q.Eof(); q.Next())
            folders << q.Field(0).AsString().trimmed();
        q.Close();
        tr.Commit();
    }
    for (const QString& folder : folders)
        if (!folder.isEmpty() && dm().DExist(folder, mode))
            return true;
    return false;
}

QString TDataPlaceTable::GetPlaceNames()
{
    // Entries then holds just the named places, so the position of a name in the text is the index
    // for GetPlaceRec and GetPlacePath.
    Load(true);
    QString names;
    for (const TDataPlaceEntry& e : Entries)
        names += e.NAME + QLatin1Char('\r');
    return names;
}

int32_t TDataPlaceTable::GetPlaceRec(int index) const
{
    return index >= 0 && index < int(Entries.size()) ? Entries[size_t(index)].REC : -1;
}

QString TDataPlaceTable::GetPlacePath(int index) const
{
    return index >= 0 && index < int(Entries.size()) ? Entries[size_t(index)].PATH : QString();
}

int TDataPlaceTable::FindPlaceIndex(int32_t rec) const
{
    // Answers the position in display order, which need not equal REC; -1 when the place is not
    // loaded.
    for (size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].REC == rec)
            return int(i);
    return -1;
}

QString TDataPlaceTable::FindPlacePath(int32_t rec) const
{
    const int index = FindPlaceIndex(rec);
    return index < 0 ? QString() : Entries[size_t(index)].PATH;
}
