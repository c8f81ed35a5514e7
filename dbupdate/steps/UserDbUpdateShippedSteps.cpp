// The accounting steps 3.0.0 to 7.0.4, whose bodies are the shipped script files of their
// version folders, chosen by the rules of ShippedFileRules, with the live-database work
// and the fixed lines some of them add; and the frame that every step from 3.0.0 on shares.
#include "dbupdate/steps/UserDbUpdateProcs.h"

#include <exception>
#include <functional>

#include <QFile>

#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/MessageHook.h"
#include "core/TACCINF.h"
#include "core/TSystemDef.h"
#include "dbupdate/IsqlRunner.h"
#include "dbupdate/TDbUpdateScript.h"
#include "dbupdate/steps/AccountingLiveWork.h"
#include "dbupdate/steps/ShippedStep.h"
#include "platform/text/AtomicFile.h"
#include "platform/text/Cp932.h"

int shippedStep(int major, int minor1, int minor2, const std::function<bool(TShippedFileFacts&)>& live,
                const std::function<void(TDbUpdateScript&)>& before, const std::function<void(TDbUpdateScript&)>& after,
                const std::function<int(const TDbUpdateScript&)>& work)
{
    const bool setNames = major > 3 || minor2 >= 6; // from 3.0.6 on
    TDbUpdateScript s(TDbUpdateScript::Accounting, major, minor1, minor2, setNames);
    TShippedFileFacts facts = CompanyShippedFileFacts();
    for (const TShippedFile& f : AccountingShippedFiles(major, minor1, minor2, facts)) {
        if (!QFile::exists(JoinPath(s.VersionFolder(), f.name)))
            return dbuFileMissing;
    }
    if (live && !WithLiveAccountingDatabase([&] { return live(facts); }))
        return dbuConversionFailed;
    if (before)
        before(s);
    for (const TShippedFile& f : AccountingShippedFiles(major, minor1, minor2, facts)) {
        if (f.read && !s.AddShippedFile(f.name))
            return dbuFileMissing;
    }
    if (after)
        after(s);
    if (!work)
        return s.Run();
    s.StampAfterWork();
    const int result = s.Run();
    return result == dbuDone ? work(s) : result;
}

namespace {

using Script = TDbUpdateScript;

// 3.0.3: real-estate data unlocks the name of its line 4100/3.
void unlockRealEstateLine(Script& s)
{
    if (AccInf().DATATYPE != 2 || AccInf().CODETYPE != 2)
        return;
    s.Add(QStringLiteral("UPDATE EXTERKS SET KNAMELOCK=0"));
    s.Add(QStringLiteral("WHERE KGROUP='4100' AND SUBREC=3;"));
    s.Add(QStringLiteral("COMMIT;"));
}

// 4.0.0's own lines after its files. The medical cash lines are written only for a
// cash-flow statement that still lacks its exchange-difference line: on one that has it
// (as every statement loaded by 0.1.4 and 0.2.2 does) they would move its last three
// groups twice and collide with its lines 43 and 89.
void addStep400Lines(Script& s, bool exchangeLineFound)
{
    const TACCINF& inf = AccInf();
    const QString shokuchi = sqlQuote(inf.SYSKCODE[saShokuchi]);
    s.Add(QStringLiteral("UPDATE KAMOKUMST SET HOJOSW=CASE WHEN (SELECT COUNT(*) FROM HOJOMST WHERE (KCODE=%1 "
                         "AND HCODE<>''))=0 THEN '－' ELSE '○' END")
              .arg(shokuchi));
    s.Add(QStringLiteral("WHERE (KCODE=%1) AND (HOJOSW='×');").arg(shokuchi));
    if (inf.IRYOUFLG == 1 && !exchangeLineFound) {
        // The cash lines Ⅴ to Ⅶ move down one group for the new exchange-difference line Ⅳ,
        // indirect method first, then direct.
        struct Move { int kind, from, to, order; const char* name; };
        const Move moves[] = {
            {1, 60, 70, 41, "Ⅶ　現金及び現金同等物の期末残高"},
            {1, 50, 60, 40, "Ⅵ　現金及び現金同等物の期首残高"},
            {1, 40, 50, 39, "Ⅴ　現金及び現金同等物の増加額"},
            {0, 60, 70, 39, "Ⅶ　現金及び現金同等物の期末残高"},
            {0, 50, 60, 38, "Ⅵ　現金及び現金同等物の期首残高"},
            {0, 40, 50, 37, "Ⅴ　現金及び現金同等物の増加額"},
        };
        const char* const inserts[] = {
            "VALUES (43,15,1,40,38,1,1,0,'Ⅳ　現金及び現金同等物に係る換算差額',0);",
            "VALUES (89,15,0,40,36,1,1,0,'Ⅳ　現金及び現金同等物に係る換算差額',0);",
        };
        for (int i = 0; i < 6; ++i) {
            const Move& m = moves[i];
            s.Add(QStringLiteral("UPDATE CASHFMST SET CM_GROUP=%1,CM_ORDER=%2,CM_NAME1='%3'\nWHERE (CM_KIND=%4)AND(CM_GROUP=%5);")
                      .arg(m.to).arg(m.order).arg(QString::fromUtf8(m.name)).arg(m.kind).arg(m.from));
            if (i % 3 == 2)
                s.Add(QStringLiteral("INSERT INTO CASHFMST (CM_REC,CM_JIGYOU,CM_KIND,CM_GROUP,CM_ORDER,CM_DEL,CM_MKU,"
                                     "CM_MARGIN,CM_NAME1,CM_HOSEI)\n")
                      + QString::fromUtf8(inserts[i / 3]));
        }
    }
    if (RunMode == 3) {
        s.Add(QStringLiteral("DELETE FROM ACCREG WHERE (AGROUP='基本設定') AND (ACODE='合算データ区分');"));
        s.Add(QStringLiteral("DELETE FROM ACCREG WHERE (AGROUP='基本設定') AND (ACODE='合算データ数');"));
    }
    if (inf.SITEN > 0)
        s.Add(QStringLiteral("UPDATE ACCDEF5 SET NUM1=0 WHERE (SCODE='');"));
    if (inf.BUMON > 0)
        s.Add(QStringLiteral("UPDATE ACCDEF5 SET NUM1=0 WHERE (BCODE='');"));
    s.Add(QStringLiteral("COMMIT;"));
}

bool step306LiveWork(TShippedFileFacts& facts)
{
    const TACCINF& inf = AccInf();
    facts.accountKind = MedicalAccountKind(facts.medical); // before the script adds any
    if (facts.medical)
        MarkSystemAccountsWithoutSubAccounts();
    if (inf.CONVERT == 1)
        CopyOpeningBalances(inf.DATATYPE, inf.KAISINO, inf.SYSKCODE[saJigyounusiKari], inf.SYSKCODE[saJigyounusiKasi],
                            inf.SYSKCODE[saMotoirekin]);
    return true;
}

} // namespace

int UserDbUpdate300() { return shippedStep(3, 0, 0); }
int UserDbUpdate301() { return shippedStep(3, 0, 1); }
int UserDbUpdate303() { return shippedStep(3, 0, 3, {}, unlockRealEstateLine); }

int UserDbUpdate304()
{
    return shippedStep(3, 0, 4, [](TShippedFileFacts& f) {
        f.triggerFound = TriggerExists(QStringLiteral("KAMOKUMST_AFTER_UPDATE2"));
        return true;
    });
}

int UserDbUpdate306() { return shippedStep(3, 0, 6, step306LiveWork); }

int UserDbUpdate307()
{
    return shippedStep(3, 0, 7, [](TShippedFileFacts&) {
        CreateEmptyKamokuSzDeleteTrigger();
        return true;
    });
}

int UserDbUpdate400()
{
    bool exchangeLineFound = false;
    return shippedStep(
        4, 0, 0,
        [&](TShippedFileFacts&) {
            exchangeLineFound = HasCashExchangeLine();
            return true;
        },
        {}, [&](Script& s) { addStep400Lines(s, exchangeLineFound); });
}
int UserDbUpdate402() { return shippedStep(4, 0, 2); }
int UserDbUpdate500() { return shippedStep(5, 0, 0); }
int UserDbUpdate502() { return shippedStep(5, 0, 2); }
int UserDbUpdate505() { return shippedStep(5, 0, 5); }
int UserDbUpdate600() { return shippedStep(6, 0, 0); }
int UserDbUpdate610() { return shippedStep(6, 1, 0); }
int UserDbUpdate613() { return shippedStep(6, 1, 3); }

// The data password takes its second form before the script; a conversion that fails
// keeps the first form and ends the step with 19. A password the second form cannot hold
// is refused with its reason, in the update log and to the operator: removing it would
// leave the data set open to anyone, and only the operator can choose another one.
int UserDbUpdate700()
{
    return shippedStep(7, 0, 0, [](TShippedFileFacts&) {
        PasswordConversion result = PasswordConversion::NotReadBack;
        try {
            result = ConvertDataPassword();
        } catch (const std::exception& e) {
            LogFailure(e, QStringLiteral("TDbUpdateBox.7.0.0"));
            return false;
        }
        if (result == PasswordConversion::NotConvertible) {
            const QString reason = QStringLiteral("データパスワードが英数字で始まっていないため、新しい形式に変換できません。");
            try {
                AppendErrDataupLog({Cp932::FromUnicode(QStringLiteral("Ver 7.0.0: ") + reason)});
            } catch (const EFileWrite& e) {
                ShowError(QString::fromUtf8(e.what()));
            }
            ShowError(QStringLiteral("Ver 7.0.0のデータベース更新を中止しました。\r%1\r"
                                     "データパスワードを英数字で始まるものに変更してから、もう一度更新して下さい。")
                          .arg(reason));
        }
        return result == PasswordConversion::Converted;
    });
}

int UserDbUpdate702() { return shippedStep(7, 0, 2); }
int UserDbUpdate703() { return shippedStep(7, 0, 3); }

int UserDbUpdate704()
{
    return shippedStep(7, 0, 4, [](TShippedFileFacts& f) {
        f.taxCode116 = HasTaxCode116();
        return true;
    });
}
