/*
 * Holds the checks and changes that accounting steps make directly in the live database.
 * WithLiveAccountingDatabase supplies the connection and the transaction, and the work passed to
 * it calls the other functions, whose queries come from AccountingQuery and share that
 * transaction. The existence and count checks go through countOf, and the fixed changes through
 * execute. Nothing here commits except that frame, so a work function that answers false leaves no
 * change from these queries.
 */
#include "dbupdate/steps/AccountingLiveWork.h"

#include <memory>
#include <stdexcept>

#include "core/AccReg.h"
#include "core/SjisText.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "core/TextScramble.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

const char kGroupBasic[] = "基本設定";
const char kPasswordKey[] = "データパスワード";
const char kPasswordKeyV2[] = "データパスワードV2";
const char kTypeText[] = "文字";

// The first field of a one-row statement as an integer.
int countOf(const QString& sql, const char* param = nullptr, const QString& value = {})
{
    // Suits only statements that give a row in any case, as COUNT does, because the first field is
    // read without asking Eof.
    std::unique_ptr<FbQuery> q = AccountingQuery();
    q->SetSQL(sql);
    if (param)
        q->Bind({{param, value}});
    q->Open();
    const int n = q->Field(0).AsInteger();
    q->Close();
    return n;
}

void execute(const QString& sql)
{
    std::unique_ptr<FbQuery> q = AccountingQuery();
    q->SetSQL(sql);
    q->ExecQuery();
}

QString setting(const char* key)
{
    return fnAllTrim(GetAccReg(QString::fromUtf8(kGroupBasic), QString::fromUtf8(key), QString::fromUtf8(kTypeText),
                               QString())
                         .toString());
}

// The password as the scrambler keeps it: its first eight characters, up to the first
// that is no Latin letter or digit.
QString scramblerForm(const QString& password)
{
    // The result is a prefix, not a filtered copy: "ab1-xyz" gives "ab1", and a password that
    // starts with "-" gives an empty string. The 0x7f test is needed beside isLetterOrNumber,
    // which also accepts kana and full-width digits.
    QString kept;
    for (const QChar c : password.left(8)) {
        if (c.unicode() > 0x7f || !c.isLetterOrNumber())
            break;
        kept += c;
    }
    return kept;
}

} // namespace

std::unique_ptr<FbQuery> AccountingQuery()
{
    // A null query becomes an exception here, so callers can use the result without testing it.
    std::unique_ptr<FbQuery> q = CreateAccSQL(QStringLiteral("ACCDAT"), 0);
    if (!q)
        throw std::runtime_error("no query on the accounting database");
    return q;
}

bool WithLiveAccountingDatabase(const std::function<bool()>& work)
{
    const TSystemDef& sd = SystemDef();
    if (!dm().fnAccDatConnected(sd.HOSTNAME, sd.DataDir, false))
        throw std::runtime_error("the accounting database cannot be connected");
    bool done = false;
    try {
        // The guard ends with the try block, on a false answer as well as on an exception, so the
        // transaction is finished before either disconnect runs.
        FbTransactionGuard tr(dm().IBTransactionDAT);
        done = work();
        if (done)
            tr.Commit();
    } catch (...) {
        dm().AccDatDisconnect(sd.DataDir, false, false);
        throw;
    }
    dm().AccDatDisconnect(sd.DataDir, false, false);
    return done;
}

bool TriggerExists(const QString& name)
{
    return countOf(QStringLiteral("SELECT count(*) FROM RDB$TRIGGERS WHERE (RDB$TRIGGER_NAME= :TRIGGER_NAME) "),
                   "TRIGGER_NAME", name)
           > 0;
}

int MedicalAccountKind(bool medical)
{
    if (!medical)
        return 0;
    const int accounts = countOf(QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST"));
    return accounts == 377 ? 1 : accounts == 567 ? 2 : 0;
}

void MarkSystemAccountsWithoutSubAccounts()
{
    // The accounts are found by their KNAME in ACCDEF2, so no account code is fixed here; a name
    // that ACCDEF2 lacks changes nothing.
    execute(QStringLiteral("UPDATE KAMOKUMST SET HOJOSW='×'\n"
                           "WHERE KCODE IN \n"
                           "(SELECT KCODE FROM ACCDEF2\n"
                           "WHERE (KNAME='仮払消費税') OR (KNAME='仮受消費税')\n"
                           "OR    (KNAME='前期繰越利益') OR (KNAME='諸口'))"));
}

int OpeningBalanceSlot(int kaisino)
{
    if (kaisino < 1 || kaisino > 12)
        return 0;
    // Each three months are followed by a slot that no month uses: months 1 to 3 give 0 to 2,
    // month 4 gives 3 + 1 = 4, and month 12 gives 11 + 3 = 14. Slots 3, 7 and 11 are never
    // returned.
    return (kaisino - 1) + (kaisino - 1) / 3;
}

void CopyOpeningBalances(int dataType, int kaisino, const QString& contributions, const QString& drawings,
                         const QString& capital)
{
    std::unique_ptr<FbQuery> update = AccountingQuery();
    // An UPDATE only reaches rows that KAMOKU_PZ already has; an opening balance without a row for
    // its slot is not inserted. The tax amount of each row reached is cleared along with it.
    update->SetSQL(QStringLiteral("UPDATE KAMOKU_PZ SET NUKIZAN=:NUKIZAN,ZEIGAKU=0"));
    update->AddLine(QStringLiteral("WHERE SCODE=:SCODE AND KCODE=:KCODE AND HCODE=:HCODE AND BCODE=:BCODE AND MNUM=:MNUM"));
    std::unique_ptr<FbQuery> rows = AccountingQuery();
    rows->SetSQL(QStringLiteral("SELECT SZ.SCODE,SZ.KCODE,SZ.HCODE,SZ.BCODE,SZ.KAISIZAN,K.BPFLG FROM KAMOKU_SZ SZ"));
    rows->AddLine(QStringLiteral("INNER JOIN KAMOKUMST K ON (SZ.KCODE=K.KCODE)"));
    // The loop below stops at the first "P" row when the year starts in month 1, so it relies on
    // GROUPM0 sorting the balance-sheet accounts first. Changing this order would cut off "B" rows
    // that come later.
    rows->AddLine(QStringLiteral("ORDER BY K.GROUPM0,SZ.SCODE,SZ.KCODE,SZ.HCODE,SZ.BCODE"));

    const int slot = OpeningBalanceSlot(kaisino);
    // The three owner account codes matter only for data kind 2 with a start in month 1; in other
    // cases they are ignored and those accounts are copied like the rest.
    const bool ownerAccountsStay = dataType == 2 && kaisino == 1;
    for (rows->Open(); !rows->Eof(); rows->Next()) {
        const QString kcode = rows->FieldByName(QStringLiteral("KCODE")).AsString();
        const QString bp = rows->FieldByName(QStringLiteral("BPFLG")).AsString().trimmed();
        if (bp == QLatin1String("B")) {
            if (ownerAccountsStay && (kcode == contributions || kcode == drawings || kcode == capital))
                continue;
        } else if (bp == QLatin1String("P")) {
            if (kaisino == 1)
                break; // a year from month 1 carries no profit and loss into its first month
        } else {
            continue;
        }
        update->Bind({{"SCODE", rows->FieldByName(QStringLiteral("SCODE")).AsString()},
                      {"KCODE", kcode},
                      {"HCODE", rows->FieldByName(QStringLiteral("HCODE")).AsString()},
                      {"BCODE", rows->FieldByName(QStringLiteral("BCODE")).AsString()},
                      {"MNUM", slot},
                      {"NUKIZAN", FbBindValue::Money(rows->FieldByName(QStringLiteral("KAISIZAN")).AsMoney())}});
        update->ExecQuery();
        update->Close();
    }
    rows->Close();
}

void CreateEmptyKamokuSzDeleteTrigger()
{
    // CREATE TRIGGER fails when the name is taken, so this test lets the step run again on a
    // database that already has the trigger.
    if (TriggerExists(QStringLiteral("KAMOKUSZ_AFTER_DELETE2")))
        return;
    execute(QStringLiteral("CREATE TRIGGER \"KAMOKUSZ_AFTER_DELETE2\" FOR \"KAMOKU_SZ\" ACTIVE AFTER DELETE POSITION 0\n"
                           "AS\n"
                           "DECLARE dvSITEN  INTEGER;\n"
                           "BEGIN\n"
                           "END;"));
}

// The catalogue is asked first because a SELECT on a table that does not exist raises an error
// instead of counting 0.
bool HasCashExchangeLine()
{
    // A database without the cash-flow tables has no line to move either.
    if (countOf(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME='CASHFMST'")) == 0)
        return false;
    return countOf(QStringLiteral("SELECT COUNT(*) AS RECCNT FROM CASHFMST WHERE CM_GROUP=70")) > 0;
}

bool HasTaxCode116()
{
    return countOf(QStringLiteral("SELECT COUNT(TAX_CODE) AS RECCNT FROM TAXMST\nWHERE TAX_CODE=116")) > 0;
}

PasswordConversion ConvertDataPassword()
{
    const QString group = QString::fromUtf8(kGroupBasic);
    const QString password = setting(kPasswordKey); // inserts the empty row when missing
    if (password.isEmpty()) {
        DelAccReg(group, QString::fromUtf8(kPasswordKey));
        return PasswordConversion::Converted;
    }
    const QString kept = scramblerForm(password);
    if (kept.isEmpty())
        return PasswordConversion::NotConvertible;
    PutAccReg(group, QString::fromUtf8(kPasswordKeyV2), QString::fromUtf8(kTypeText), ScrambleDataPassword(password));
    // The comparison is with the shortened form, not the password itself: "abc-12345" must read
    // back as "abc". Comparing with the full text would refuse each password that is longer than
    // eight characters or holds another sign. The old key is still in place at this point, so a
    // mismatch loses nothing.
    if (UnscrambleDataPassword(setting(kPasswordKeyV2)) != kept)
        return PasswordConversion::NotReadBack;
    DelAccReg(group, QString::fromUtf8(kPasswordKey));
    return PasswordConversion::Converted;
}
