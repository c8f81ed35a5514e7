/*
 * Lists the operators of one group from the system database, optionally headed by a caption entry.
 * Execute rebuilds Items and Lines side by side in either its own transaction or one lent through
 * SetTransaction. Database errors and other standard exceptions do not leave Execute, and Count is
 * set from the lines gathered by then. GetOpCode reads a code back from the line text, while
 * IndexOfOpCode searches the records.
 */
#include "core/TUserList.h"

#include <exception>
#include <stdexcept>

#include "core/FbErrorLog.h"
#include "core/TDM.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

// Shared by the count and the list query so that both judge the same rows. Codes below 10 are left
// out, and so is an operator whose job level has no LEVELNAME row.
const QString fromJoinWhere = QStringLiteral("FROM OPERATOR O\n"
                                             "INNER JOIN LEVELNAME L ON (O.JOBLEVEL=L.LEVELNO)\n"
                                             "WHERE (O.GROUPID=:GROUPID) AND (O.OPCODE>=10)");
// A list never selects a password (PASWORD, DATAPAS): they stay in the database.
const QString selectWithAdmin = QStringLiteral(
    "SELECT O.GROUPID,O.OPCODE,O.OPNAME,O.JOBLEVEL,L.NAME,O.JIMUSHO,O.OKINIIRI,O.KANSA,O.MYNUMBER_ADM");
// Older system databases have no MYNUMBER_ADM column.
const QString selectWithoutAdmin = QStringLiteral(
    "SELECT O.GROUPID,O.OPCODE,O.OPNAME,O.JOBLEVEL,L.NAME,O.JIMUSHO,O.OKINIIRI,O.KANSA,0 AS MYNUMBER_ADM");
constexpr int maxAttempts = 4;

QString line(int code, const QString& name)
{
    return QStringLiteral("%1:%2").arg(code).arg(name);
}

} // namespace

TUserList::TUserList()
    : m_ownTransaction(std::make_unique<FbTransaction>(dm().IBDatabaseDEF, FbTransaction::ReadCommitted))
    , m_sysTransaction(m_ownTransaction.get())
{
}

TUserList::~TUserList() = default;

void TUserList::Clear()
{
    Items.clear();
    Lines.clear();
    Count = 0;
}

// A null transaction with which 0, or any other which, changes nothing. A lent transaction is not
// owned and must outlive its use here.
void TUserList::SetTransaction(FbTransaction* transaction, int which)
{
    if (which == -1)
        m_sysTransaction = m_ownTransaction.get();
    else if (which == 0 && transaction)
        m_sysTransaction = transaction;
}

void TUserList::Execute()
{
    Clear();
    // The caption entry keeps OPCODE 0, which no listed operator can have, and it stays even when
    // no rows follow.
    if (!TopCaption.isEmpty()) {
        TUserListRec top;
        top.GROUPID = GroupId;
        top.OPNAME = TopCaption;
        top.JOBLEVEL = 9;
        Items.push_back(top);
        Lines << TopCaption;
    }
    FbTransaction& tr = *m_sysTransaction;
    // Only a transaction started here is committed, and only then are errors reported; a caller's
    // transaction is left open for him to end.
    const bool started = !tr.InTransaction();
    try {
        if (started)
            tr.StartTransaction();
        readRows(tr);
        if (started)
            tr.Commit();
    } catch (const FbError& e) {
        if (started) {
            FbErrorLog(e, QStringLiteral("TUserList.Execute"), QStringLiteral("ユーザーリストの取得に失敗しました。"));
            // Ends the transaction after a failure too, so that the next Execute can start it
            // again.
            if (tr.InTransaction())
                tr.Commit();
        }
    } catch (const std::exception& e) {
        if (started) {
            fnShowError(QStringLiteral("ユーザーリストの取得に失敗しました。"), ExceptionText(e));
            if (tr.InTransaction())
                tr.Commit();
        }
    }
    Count = Lines.size();
}

void TUserList::readRows(FbTransaction& tr)
{
    FbQuery count(tr, QStringLiteral("SELECT COUNT(O.GROUPID) AS RECCNT ") + fromJoinWhere);
    count.Bind({{"GROUPID", GroupId}});
    count.Open();
    const int recCount = count.FieldByName(QStringLiteral("RECCNT")).AsInteger();
    count.Close();
    if (recCount <= 0)
        return;

    FbQuery q(tr);
    // The first try asks for MYNUMBER_ADM; the later ones put a constant 0 in its place. The
    // fourth failure becomes a runtime_error, which Execute handles in its general branch and not
    // as a database error.
    for (int attempt = 1;; ++attempt) {
        q.SetSQL((attempt == 1 ? selectWithAdmin : selectWithoutAdmin) + QLatin1Char('\n') + fromJoinWhere +
                 QStringLiteral("\nORDER BY O.OPCODE"));
        q.Bind({{"GROUPID", GroupId}});
        try {
            q.Open();
            break;
        } catch (const FbError&) {
            if (attempt == maxAttempts)
                throw std::runtime_error("OPERATORテーブル参照クエリーの作成エラー");
        }
    }
    for (; !q.Eof(); q.Next()) {
        TUserListRec r;
        r.GROUPID = q.FieldByName(QStringLiteral("GROUPID")).AsInteger();
        r.OPCODE = q.FieldByName(QStringLiteral("OPCODE")).AsInteger();
        r.OPNAME = q.FieldByName(QStringLiteral("OPNAME")).AsString();
        r.JOBLEVEL = q.FieldByName(QStringLiteral("JOBLEVEL")).AsInteger();
        r.NAME = q.FieldByName(QStringLiteral("NAME")).AsString();
        r.JIMUSHO = q.FieldByName(QStringLiteral("JIMUSHO")).AsInteger() != 0;
        r.OKINIIRI = q.FieldByName(QStringLiteral("OKINIIRI")).AsInteger() != 0;
        r.MYNUMBER_ADM = q.FieldByName(QStringLiteral("MYNUMBER_ADM")).AsInteger() != 0;
        Items.push_back(r);
        Lines << line(r.OPCODE, r.OPNAME);
    }
    q.Close();
}

QString TUserList::GetText() const
{
    // Every line, the last one included, ends with a line feed; an empty list gives empty text.
    return Lines.isEmpty() ? QString() : Lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

int TUserList::GetOpCode(int index) const
{
    if (index < 0 || index >= Count || index >= Lines.size())
        return 0;
    const QString& text = Lines[index];
    // The first colon ends the code, so colons in a name do no harm: "12:A:B" gives 12. A caption
    // without a colon gives 0.
    const int colon = text.indexOf(QLatin1Char(':'));
    return colon < 0 ? 0 : text.left(colon).toInt();
}

// Gives the first match. Searching for 0 finds the caption entry when there is one, else -1.
int TUserList::IndexOfOpCode(int opCode) const
{
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i].OPCODE == opCode)
            return static_cast<int>(i);
    return -1;
}
