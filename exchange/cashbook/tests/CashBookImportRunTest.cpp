#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

#include "exchange/cashbook/TCashBookLoaderBox.h"
#include "exchange/cashbook/tests/CashBookImportFixture.h"

namespace {

const char* const kSuccess = "取り込み処理が成功しました。";

struct CashBookRunCase {
    const char* name;
    quint8 textKind;
    std::vector<const char*> received; // changes to the client's cash book
    std::vector<qint32> numbers;
    qint32 result;
    QString last;   // message of the last entry
    bool committed; // the office's data set took the cash book
};

const CashBookRunCase kRunCases[] = {
    {"ClientsCashBookBackInTheOffice", 0, {}, {11, 12, 1}, 1, QString::fromUtf8(kSuccess), true},
    {"OfficesCashBookAtTheClientWithoutBalanceComparison", 1, {}, {11, 12, 1}, 1, QString::fromUtf8(kSuccess), true},
    {"AnAccountTheCashBookDoesNotUseAsksForAMasterSend", 0, {"UPDATE KAMOKUMST SET \"USE\" = 0 WHERE KCODE = '7102'"},
     {101, 11, 12, 1}, 1, QString::fromUtf8(kSuccess) + QStringLiteral(" （次回の送信時は、マスター送信を行って下さい。）"), true},
    {"ALineTheCheckRefusesDiscardsTheRun", 0, {"UPDATE SIWAKE SET KINGAKU = 0 WHERE SWKREC = 8"}, {11, 12, -111, -100}, -111,
     QStringLiteral("取り込み処理を中止しました。"), false},
    {"AnotherFacilitySettingDiscardsAtOnce", 0, {"UPDATE ACCDEF1 SET SITEN = 1"}, {-106, -103}, -106,
     QStringLiteral("データの設定変更により科目体系に差異が発生しています。マスター送信を行って下さい。"), false},
};

void PrintTo(const CashBookRunCase& c, std::ostream* os)
{
    *os << c.name;
}

// The import dialog's run over the office's data set and the client's cash book
// (FixtureCashBook: entry 2 changed, entry 3 deleted, entry 8 added on a new sub-account).
// The office changed no cash entry since it sent: after the merge, whose lines the journal's
// triggers carry into the period totals, the two cash balances agree and no 201 is logged.
class CashBookImportRunTest : public CashBookDataTest, public testing::WithParamInterface<CashBookRunCase>
{
protected:
    // Runs body in a transaction on a connection of its own; commits when asked.
    static void inDatabase(const QString& path, bool commit, const std::function<void(FbTransaction&)>& body)
    {
        FbDatabase db;
        Fixture::OpenDatabase(db, path);
        FbTransaction tr(db);
        tr.StartTransaction();
        body(tr);
        if (commit)
            tr.Commit();
        else
            tr.Rollback();
        db.Close();
    }

    // Changes the received file before the run.
    void onReceived(const std::vector<const char*>& statements)
    {
        inDatabase(ReceivedPath(), true, [&](FbTransaction& tr) {
            for (const char* sql : statements)
                exec(tr, QString::fromUtf8(sql));
        });
    }

    // The office's data set after the run.
    QStringList local(const char* sql)
    {
        QStringList out;
        inDatabase(LocalPath(), false, [&](FbTransaction& tr) { out = rows(tr, QString::fromUtf8(sql)); });
        return out;
    }
};

} // namespace

TEST_P(CashBookImportRunTest, CashBookRun)
{
    const CashBookRunCase& c = GetParam();
    onReceived(c.received);
    TCashBookLoaderBox box;
    box.TextKind = c.textKind;
    box.ImportKind = 1;
    box.SetReceiveDatabase(ReceivedPath());
    box.ReceiveDatabase().Open();
    QStringList captions;
    int progress = 0;
    QObject::connect(&box, &TCashBookLoaderBox::stepShown, [&](const QString& caption, int value) {
        if (captions.isEmpty() || captions.last() != caption)
            captions << caption;
        progress = value;
    });

    box.RunImport();

    EXPECT_EQ(Numbers(box.SyoriLog()), c.numbers);
    ASSERT_FALSE(box.SyoriLog().empty());
    EXPECT_EQ(box.SyoriLog().back().Message, c.last);
    EXPECT_EQ(box.GetSyoriResult(), c.result);
    EXPECT_EQ(local("SELECT HNAME FROM HOJOMST WHERE KCODE = '7101' AND HCODE = '002'"),
              c.committed ? QStringList{QStringLiteral("清掃用品")} : QStringList{});
    EXPECT_EQ(local("SELECT DELFLG FROM SIWAKE WHERE SWKREC = 3 AND TAISHAKU = 1"),
              QStringList{QLatin1String(c.committed ? "1" : "0")});
    // The period totals follow the journal, account by account, the new sub-account's
    // lines included: its period rows exist before the merge writes onto it.
    const char* const totalsOfPeriods =
        "SELECT SCODE, BCODE, KCODE, HCODE, MNUM, SUM(KAR_NUK + KAR_TAX), SUM(KAS_NUK + KAS_TAX) FROM KAMOKU_MS "
        "GROUP BY SCODE, BCODE, KCODE, HCODE, MNUM "
        "HAVING SUM(KAR_NUK + KAR_TAX) <> 0 OR SUM(KAS_NUK + KAS_TAX) <> 0 ORDER BY 1, 2, 3, 4, 5";
    const char* const totalsOfJournal =
        "SELECT SCODE, BCODE, KCODE, HCODE, MNUM, SUM(IIF(TAISHAKU = 1, NUK + ZEI, 0)), SUM(IIF(TAISHAKU = 2, NUK + ZEI, 0)) "
        "FROM SIWAKE WHERE DELFLG = 0 GROUP BY SCODE, BCODE, KCODE, HCODE, MNUM "
        "HAVING SUM(IIF(TAISHAKU = 1, NUK + ZEI, 0)) <> 0 OR SUM(IIF(TAISHAKU = 2, NUK + ZEI, 0)) <> 0 ORDER BY 1, 2, 3, 4, 5";
    const QStringList periods = local(totalsOfPeriods);
    EXPECT_EQ(periods, local(totalsOfJournal));
    EXPECT_EQ(periods.filter(QStringLiteral("7101|002")).isEmpty(), !c.committed) << periods.join(QLatin1Char('\n')).toStdString();
    if (c.committed) {
        QStringList expected = {QStringLiteral("科目体系の整合チェック中です…"), QStringLiteral("補助科目の移行中です…"),
                                QStringLiteral("開始残高の移行中です…"), QStringLiteral("現金仕訳の移行中です…")};
        if (c.textKind == 0)
            expected << QStringLiteral("現金残高の比較中です…");
        expected << QStringLiteral("データ整合中です…") << QStringLiteral("データ確定中です…");
        // The run's own captions come first ("準備中です…").
        EXPECT_EQ(captions.mid(captions.indexOf(expected.first())), expected);
        EXPECT_EQ(progress, 7);
    }
}

INSTANTIATE_TEST_SUITE_P(CashBook, CashBookImportRunTest, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<CashBookRunCase>& runCase) { return std::string(runCase.param.name); });
