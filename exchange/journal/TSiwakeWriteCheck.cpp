// TSiwakeWrite: the check of an entry against the company's settings and masters.

#include "exchange/journal/TSiwakeWrite.h"

#include <utility>

#include "core/AccTaxCmp.h"
#include "core/AdminOperator.h"
#include "core/Gengo.h"
#include "core/SjisText.h"
#include "core/TACCINF.h"
#include "core/TSystemDef.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

// The rows of the check's message table; the writer's MsgType chooses the wording.
enum Row {
    // Each value is an index into kMessages, so a new row goes into both at the same place: mLHojo
    // is 6 and picks the seventh message.
    mDate, mAuditedEntry, mAuditedDate, mKobetu, mSiten,
    mLKamoku, mLHojo, mLBumon, mLTax,
    mRKamoku, mRHojo, mRBumon, mRTax,
    mKingakuZero, mKingakuMinus, mKingakuOver,
};

struct MessageRow
{
    // Not unique: the account, sub-account and department rows of the debit side share 11, and
    // only the text tells them apart.
    int code;
    const char* text[2]; // entry at the screen, imported data
};

// check replaces 個別原価 and 本・支店 inside these texts, so a new wording must keep those words for the
// replacement to work.
const MessageRow kMessages[] = {
    {1, {"日付が会計期間外または、決算区分の指定が不正です。", "日付が会計期間外または、決算区分の設定が不正です。"}},
    {2, {"監査済みの仕訳は訂正できません。", "監査済みの仕訳が設定されました。"}},
    {3, {"監査済みの日付は入力できません。", "日付に監査済みの日付が設定されました。"}},
    {4, {"個別原価コードが見つかりません。", "個別原価コードの設定が不正です。"}},
    {5, {"本・支店コードが不正です。データを選択し直してください。", "本・支店コードが不正です。"}},
    {11, {"借方の科目コードが見つかりません。", "借方の科目コードの設定が不正です。"}},
    {11, {"借方の補助コードを入力してください。", "借方の補助コードの設定が不正です。"}},
    {11, {"借方の部門コードが見つかりません。", "借方の部門コードの設定が不正です。"}},
    {12, {"借方の消費税コードを確認してください。", "借方の消費税コードの設定が不正です。"}},
    {21, {"貸方の科目コードが見つかりません。", "貸方の科目コードの設定が不正です。"}},
    {21, {"貸方の補助コードを入力してください。", "貸方の補助コードの設定が不正です。"}},
    {21, {"貸方の部門コードが見つかりません。", "貸方の部門コードの設定が不正です。"}},
    {22, {"貸方の消費税コードを確認してください。", "貸方の消費税コードの設定が不正です。"}},
    {31, {"金額を入力してください。", "金額の設定が不正です。（０円 または null）"}},
    {31, {"マイナス金額は入力できません。", "金額にマイナス値が設定されました。"}},
    {31, {"金額桁数がオーバーしています。", "金額の設定が不正です。（桁数オーバー）"}},
};

const qint64 kYen = 10000;                        // amounts are in 1/10000 yen
// That is 99,999,999,990,000 units, which needs the 64-bit type.
const qint64 kMaxKingaku = 9999999999LL * kYen;  // ten digits of yen

// An entry dated this way counts as audited; a zero date is no date.
bool isSet(const QDateTime& t)
{
    return t.isValid() && t.date() > QDate(1899, 12, 30);
}

} // namespace

struct TSiwakeWrite::StoredNames
{
    // The members stay empty for a new entry. Their order matters, because readStoredNames fills
    // them by position.
    QString USERCODE, HCODE, BCODE, KNAME, HNAME, BNAME;
};

int TSiwakeWrite::fail(int row, QString& message) const
{
    // Any MsgType other than 0 picks the wording for imported data.
    message = QString::fromUtf8(kMessages[row].text[MsgType != 0 ? 1 : 0]);
    return kMessages[row].code;
}

bool TSiwakeWrite::TestSiwake(TSWKREC& rec, int& code, QString& message)
{
    code = 0;
    message.clear();
    // If check throws, code is still 0, but the exception passes through and no result is
    // returned.
    run("TestSiwake", OnFailure::Commit, [&](FbTransaction& tr) { code = check(tr, rec, message); });
    return code == 0;
}

void TSiwakeWrite::readStoredNames(FbTransaction& tr, int recNo, StoredNames& debit, StoredNames& credit)
{
    FbQuery q(tr, QStringLiteral("SELECT KCODE,USERCODE,HCODE,BCODE,KNAME,HNAME,BNAME,R_KCODE,R_USERCODE,R_HCODE,"
                                 "R_BCODE,R_KNAME,R_HNAME,R_BNAME FROM SIWAKE_VIEW"));
    q.AddLine(QStringLiteral("WHERE REC=:REC"));
    q.Bind({{"REC", recNo}});
    q.Open();
    if (q.Eof())
        return;
    for (auto [names, prefix] : {std::pair{&debit, ""}, std::pair{&credit, "R_"}}) {
        auto f = [&, p = prefix](const char* name) { return q.FieldByName(QLatin1String(p) + QLatin1String(name)).AsString(); };
        *names = {f("USERCODE"), f("HCODE"), f("BCODE"), f("KNAME"), f("HNAME"), f("BNAME")};
    }
}

// Stops at the first failure and returns its code. Fields completed up to that point stay changed
// in the record.
int TSiwakeWrite::check(FbTransaction& tr, TSWKREC& rec, QString& message)
{
    const TACCINF& a = AccInf();
    StoredNames storedDebit, storedCredit;
    if (rec.REC != 0)
        readStoredNames(tr, rec.REC, storedDebit, storedCredit);

    const QDate date = rec.HIZUKE.date();
    // -1 means that no period fits the date and the KESSAN value.
    const int slot = GetKikanNo16(a.SIME, rec.KESSAN, a.KISHU, a.KIMATU, date);
    // The slot is judged before the next-year shift, which would hide a date outside the year.
    if (slot == -1 || !date.isValid() || date < a.KAISI || date > a.KIMATU)
        return fail(mDate, message);
    // With NextYearMode above 0, slot 3 becomes 19.
    rec.MNUM = slot + (SystemDef().NextYearMode > 0 ? 16 : 0);

    // The audit lock binds only when KANSA_LOCK is 1, JOBLEVEL is not 9 and the operator is not an
    // administrator.
    if (a.KANSA_LOCK == 1 && SystemDef().JOBLEVEL != 9 && !fnIsAdminOperator()) {
        if (isSet(rec.CTIME))
            return fail(mAuditedEntry, message);
        // A date equal to KANSA_FIXDATE is refused as well.
        if (a.KANSA_DATE.isValid() && a.KANSA_FIXDATE.isValid() && date <= a.KANSA_FIXDATE)
            return fail(mAuditedDate, message);
    }

    if (a.個別原価使用区分 == 1 && CheckFlags[cfKobetu] && rec.SNUM != 0) {
        // Codes are compared as text, so those in KobetuList need the same width: with 個別原価コード桁数
        // at 5 the width is 8.
        const QString code = fnZeroPad(QString::number(rec.SNUM), 3 + a.個別原価コード桁数);
        KobetuIndex = -1;
        // Ends at the first match, so with duplicate codes KobetuIndex names the earliest.
        for (size_t i = 0; i < KobetuList.size() && KobetuIndex < 0; ++i)
            if (KobetuList[i].Code == code)
                KobetuIndex = static_cast<int>(i);
        if (KobetuIndex < 0) {
            const int failed = fail(mKobetu, message);
            message.replace(QStringLiteral("個別原価"), a.個別原価別名);
            return failed;
        }
    }

    if (a.SITEN == 1 && fnAllTrim(rec.SCODE).isEmpty()) {
        const int failed = fail(mSiten, message);
        if (a.DATATYPE == 3)
            message.replace(QStringLiteral("本・支店"), QStringLiteral("施設"));
        return failed;
    }

    // The debit side is finished first, so its errors come before those of the credit side. Its
    // tax rules also receive the credit TAXCODE and may correct it, and the credit pass then
    // checks the corrected code.
    for (const bool debit : {true, false}) {
        if (CheckFlags[cfKamoku])
            if (const int code = checkSide(tr, rec, debit, debit ? storedDebit : storedCredit, message))
                return code;
        if (CheckFlags[cfTax])
            if (const int code = checkTax(rec, debit, message))
                return code;
    }

    if (CheckFlags[cfKingaku]) {
        // Less than one yen counts as zero: 5000 units give mKingakuZero and -1 gives
        // mKingakuMinus.
        if (rec.KINGAKU < kYen)
            return fail(rec.KINGAKU < 0 ? mKingakuMinus : mKingakuZero, message);
        // Exactly 9,999,999,999 yen still passes.
        if (rec.KINGAKU > kMaxKingaku)
            return fail(mKingakuOver, message);
    }

    if (CheckFlags[cfText]) {
        rec.TEKTEXT = fnDelCtrlChars(rec.TEKTEXT);
        rec.TORTEXT = fnDelCtrlChars(rec.TORTEXT);
    }
    return 0;
}

int TSiwakeWrite::checkSide(FbTransaction& tr, TSWKREC& rec, bool debit, const StoredNames& stored,
                            QString& message)
{
    TSwkBalance& side = debit ? rec.L : rec.R;
    // Fills m_current, from which the lines below complete the side.
    if (!findKamoku(tr, rec.SCODE, side.BCODE, side.USERCODE, side.HCODE))
        return fail(debit ? mLKamoku : mRKamoku, message);
    side.KGROUP = m_current.KMK.GROUPM1;
    side.SIKIN = debit ? m_current.KMK.FUN_LCODE : m_current.KMK.FUN_RCODE;
    // Must come before the name comparison below, which sets this code against the stored one.
    side.HCODE = m_current.HOJ.HCODE;

    // A stored entry keeps a name as it was entered while its codes stay; anything else
    // takes the master's name.
    const bool sameAccount = rec.REC != 0 && side.USERCODE == stored.USERCODE;
    // If the entry was stored with name A and the master now says B, an untouched A stays, while a
    // retyped C becomes B.
    if (!(sameAccount && side.KNAME == stored.KNAME))
        side.KNAME = m_current.KMK.KNAME;
    // A sub-account belongs to its account, so its name also needs the account unchanged; the
    // department name below does not.
    if (!(sameAccount && side.HCODE == stored.HCODE && side.HNAME == stored.HNAME))
        side.HNAME = m_current.HOJ.HNAME;
    if (!(rec.REC != 0 && side.BCODE == stored.BCODE && side.BNAME == stored.BNAME))
        side.BNAME = m_current.BUM.BNAME;

    // One of the counted rows is the account's own blank row, so two or more mean that
    // sub-accounts exist and a blank code is not enough.
    if (fnAllTrim(side.HCODE).isEmpty()
        && countKamokuRows(tr, rec.SCODE, side.USERCODE,
                           "WHERE (K.SCODE=:SCODE) AND (KM.USERCODE=:USERCODE) AND (K.BCODE=' ')") >= 2)
        return fail(debit ? mLHojo : mRHojo, message);
    // The account's own row is excluded here by BCODE<>' ', so a single department row already
    // makes a department necessary.
    if (fnAllTrim(side.BCODE).isEmpty()
        && countKamokuRows(tr, rec.SCODE, side.USERCODE,
                           "WHERE (K.SCODE=:SCODE) AND (KM.USERCODE=:USERCODE) AND (K.HCODE=' ') AND (K.BCODE<>' ')") >= 1)
        return fail(debit ? mLBumon : mRBumon, message);
    return 0;
}

int TSiwakeWrite::checkTax(TSWKREC& rec, bool debit, QString& message) const
{
    TSwkBalance& side = debit ? rec.L : rec.R;
    TSwkBalance& other = debit ? rec.R : rec.L;
    // The four rules below count up from here: a failure of the third gives 15 on the debit side
    // and 25 on the credit side.
    const int first = debit ? 12 : 22;
    fnConvTaxCode(side.TAXCODE);
    QString category, caption;
    int cls = 0, taxUH = 0, taxDC = 0;
    if (!fnGetTaxCodeInfo(side.TAXCODE, category, caption, cls, taxUH, taxDC))
        return fail(debit ? mLTax : mRTax, message);
    side.TAXUH = taxUH;
    side.TAXDC = taxDC;
    // Each rule may correct a code in place; the corrected code stays in the record.
    QString note;
    int code = 0;
    if (!fnCheckKariZeiTaxCode(note, side.USERCODE, side.TAXCODE))
        code = first + 1;
    else if (!fnCheckKariZeiAiteTaxCode(note, side.USERCODE, other.TAXCODE))
        code = first + 2;
    else if (!fnCheckSyokutiTaxCode(note, side.USERCODE, side.TAXCODE))
        code = first + 3;
    else if (!fnCheckTokuteiSiireTaxCode(note, side.TAXCODE, rec.OLDRATE, rec.HIZUKE.date()))
        code = first + 4;
    // A note left by rules that all passed is dropped, so the message stays empty on success.
    if (code != 0)
        message = note;
    return code;
}
