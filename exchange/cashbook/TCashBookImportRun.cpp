// The run of the cash-book import dialog: its frame over one transaction spanning the
// received and the open data set's database, the common steps, the data import's steps and
// the replacement of the data set's database file.
#include "exchange/cashbook/TCashBookLoaderBox.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

#include "core/AppGlobals.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/MessageHook.h"
#include "core/StagedDataFile.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "exchange/common/OpenDataSetGate.h"
#include "exchange/dictionary/TJisyoLoader.h"
#include "selection/DataFileCopy.h"
#include "selection/WorkFolder.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/text/FaultSeam.h"

TCashBookLoaderBox::TDataVersion TCashBookLoaderBox::MinimumDataVersion;

namespace {

const QString kStopped = QStringLiteral("取り込み処理を中止しました。");
// The log entry that counts the dictionary entries a masters' import could not take.
constexpr qint32 kSkippedJisyoEntries = 102;

} // namespace

void TCashBookLoaderBox::showCaption(const QString& caption)
{
    Label1->setText(caption);
    // wait: called from the run, which holds the WaitModality (btnOkClick)
    QApplication::processEvents();
    emit stepShown(caption, ProgressBar1->value());
}

void TCashBookLoaderBox::advanceProgress()
{
    ProgressBar1->setValue(ProgressBar1->value() + 1);
    emit stepShown(Label1->text(), ProgressBar1->value());
}

void TCashBookLoaderBox::failStep(const QString& failure, const std::exception& e)
{
    addEntry(3, -100, failure + QStringLiteral("原因: %1").arg(ExceptionText(e)));
    throw;
}

void TCashBookLoaderBox::RunImport()
{
    ResetSyoriLog();
    if (TextKind == 0 && ImportKind == 0)
        return;
    SetTransaction(ReceiveIBTransaction);
    try {
        runSteps();
    } catch (const std::exception&) {
        // The failing step has logged its own entry, or (start, facility list, received
        // version) the run ends without one; either way nothing of it stays.
        if (TxWasActive == 0 && ReceiveIBTransaction.InTransaction()) {
            try {
                ReceiveIBTransaction.Rollback();
            } catch (const FbError&) {
                // a lost connection took the transaction with it
            }
        }
    }
    ReceiveIBDatabase.Close();
    dm().IBDatabaseDAT.Close();
}

void TCashBookLoaderBox::runSteps()
{
    TxWasActive = ReceiveIBTransaction.InTransaction() ? 1 : 0;
    if (TxWasActive == 0)
        ReceiveIBTransaction.StartTransaction();
    m_sitenList.SetTransaction(LocalTransaction());
    m_sitenList.Kind = 4;
    m_sitenList.Open(-1);
    advanceProgress();
    CheckReceivedData();
    advanceProgress();
    if (ImportKind == 0) {
        const std::pair<const char*, bool (TCashBookLoaderBox::*)()> steps[] = {
            {"現金仕訳の整合中です…", &TCashBookLoaderBox::AlignGenkinSiwake},
            {"摘要／取引先辞書の移行中です…", &TCashBookLoaderBox::MoveJisyo},
            {"データリスト名称の移行中です…", &TCashBookLoaderBox::MoveDataListName},
        };
        for (const auto& [caption, step] : steps) {
            if (GetSyoriResult() < 0)
                break;
            showCaption(QString::fromUtf8(caption));
            (this->*step)();
            advanceProgress();
        }
    }
    // A differing account scheme discards at once, without a final entry.
    if (ImportKind == 1 && !RunCashBookSteps()) {
        FinishImport(false);
        return;
    }
    const bool carryOn = GetSyoriResult() >= 0;
    if (carryOn) {
        showCaption(QStringLiteral("データ整合中です…"));
        CleanupReceiveData();
        advanceProgress();
    }
    FinishImport(carryOn);
    // The database file is replaced before the final entry, so that a failed replacement
    // makes the whole import a failure.
    if (carryOn && ImportKind == 0) {
        ReceiveIBDatabase.Close();
        dm().IBDatabaseDAT.Close();
        ReplaceDataFile();
    }
    MakeFinalInfo();
    AddSyoriLog();
}

void TCashBookLoaderBox::FinishImport(bool commit)
{
    showCaption(commit ? QStringLiteral("データ確定中です…") : QStringLiteral("データ廃棄中です…"));
    if (TxWasActive == 0) {
        if (commit)
            ReceiveIBTransaction.Commit();
        else
            ReceiveIBTransaction.Rollback();
    }
    advanceProgress();
}

void TCashBookLoaderBox::MakeFinalInfo()
{
    CurrentInfo.Name.clear();
    if (GetSyoriResult() >= 0) {
        CurrentInfo.Kind = 1;
        CurrentInfo.Number = 1;
        CurrentInfo.Message = QStringLiteral("取り込み処理が成功しました。");
        const bool masterSend = std::any_of(m_syoriLog.begin(), m_syoriLog.end(),
                                            [](const TTalvineSyoriInfo& e) { return e.Number == 101; });
        if (masterSend)
            CurrentInfo.Message += QStringLiteral(" （次回の送信時は、マスター送信を行って下さい。）");
        const auto skipped = std::find_if(m_syoriLog.begin(), m_syoriLog.end(),
                                          [](const TTalvineSyoriInfo& e) { return e.Number == kSkippedJisyoEntries; });
        if (skipped != m_syoriLog.end())
            CurrentInfo.Message += QStringLiteral(" （%1）").arg(skipped->Message);
    } else {
        CurrentInfo.Kind = 3;
        CurrentInfo.Number = -100;
        CurrentInfo.Message = kStopped;
    }
}

bool TCashBookLoaderBox::CheckReceivedData()
{
    return CheckDataVersion();
}

bool TCashBookLoaderBox::CheckDataVersion()
{
    if (ImportKind == 0)
        return true;
    FbQuery q(ReceiveTransaction(), QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION "
                                                   "ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"));
    q.Open();
    const TDataVersion received = q.Eof() ? TDataVersion{}
                                          : TDataVersion{q.Field(0).AsInteger(), q.Field(1).AsInteger(),
                                                         q.Field(2).AsInteger()};
    q.Close();
    const TDataVersion& minimum = MinimumDataVersion;
    const auto key = [](const TDataVersion& v) { return std::tuple(v.Major, v.Minor1, v.Minor2); };
    if (key(received) >= key(minimum))
        return true;
    addEntry(3, -100,
             QStringLiteral("受信したデータバージョンがVer%1.%2.%3に達していません。")
                     .arg(minimum.Major)
                     .arg(minimum.Minor1)
                     .arg(minimum.Minor2)
                 + (TextKind == 0
                        ? QStringLiteral("顧問先へ「アンブレル現金出納帳」のプログラム更新を行うように連絡して下さい。")
                        : QStringLiteral("送信元へ「アンブレル財務」のプログラム更新を行うように連絡して下さい。")));
    return false;
}

bool TCashBookLoaderBox::AlignGenkinSiwake()
{
    return true; // a data import brings the received journal as it is
}

bool TCashBookLoaderBox::MoveJisyo()
{
    int count = 0;
    try {
        // Both dictionaries count: a data set with customer entries alone still has a
        // dictionary the received file would otherwise take the place of.
        FbQuery q(LocalTransaction(), QStringLiteral("SELECT (SELECT COUNT(*) FROM TEKDIC)"
                                                     " + (SELECT COUNT(*) FROM TORDIC) AS RECCNT FROM RDB$DATABASE"));
        q.Open();
        count = q.Field(0).AsInteger();
    } catch (const std::exception& e) {
        failStep(QStringLiteral("辞書分類件数の取得」に失敗しました。 "), e);
    }
    if (count == 0)
        return true; // the received data set keeps its own dictionaries

    // The transfer file lives in a work folder of this run, held while it lives and removed
    // by the next run when this one is killed.
    const WorkFolder folder;
    const QString file = folder.FilePath(QStringLiteral("qxzjisyo.txt"));
    TJisyoLoader& loader = *m_jisyoLoader;
    loader.DicKind = 0;
    loader.AllSCode = true;
    loader.KeepTexts = true; // the file goes from one database to the other and no further
    try {
        if (!folder.IsValid())
            throw std::runtime_error(QStringLiteral("作業フォルダを作成できません。%1").arg(SystemDef().TEMPDIR).toStdString());
        loader.SetDatabase(dm().IBDatabaseDAT);
        loader.SetTransaction(ReceiveIBTransaction);
        loader.SetFileVer(QStringLiteral("1.1"));
        loader.ExportJisyo(file);
    } catch (const std::exception& e) {
        failStep(QStringLiteral("「摘要・取引先辞書の移行(エクスポート)」に失敗しました。 "), e);
    }
    try {
        loader.SetDatabase(ReceiveIBDatabase);
        loader.SetTransaction(ReceiveIBTransaction);
        loader.SetFileVer(QStringLiteral("1.1"));
        loader.ImportJisyo(file);
    } catch (const std::exception& e) {
        failStep(QStringLiteral("「摘要・取引先辞書の移行(インポート)」に失敗しました。 "), e);
    }
    return tellSkippedJisyo(loader.SkippedEntries);
}

// Entries whose class the received data lacks would be lost with the data set's file: the
// operator sees which before it is replaced, and goes on only when they say so.
bool TCashBookLoaderBox::tellSkippedJisyo(const QStringList& skipped)
{
    if (skipped.isEmpty())
        return true;
    constexpr int kNamed = 10;
    QString names = skipped.mid(0, kNamed).join(QStringLiteral("\r\n"));
    if (skipped.size() > kNamed)
        names += QStringLiteral("\r\n（ほか%1件）").arg(skipped.size() - kNamed);
    const QString count = QStringLiteral("摘要・取引先辞書の%1件は、受信したデータに分類がないため移行できません。").arg(skipped.size());
    const TMsgResult answer = AskMessageBox(QStringLiteral("　\r\n%1\r\n%2\r\n取り込むと、これらの辞書は失われます。"
                                                           "取り込みを続けますか？\r\n ")
                                                .arg(count, names),
                                            TMsgDlgType::mtWarning, TMsgButtons::YesNo);
    if (answer != TMsgResult::Yes) {
        addEntry(3, -100, count + QStringLiteral("送信元で分類を登録して、もう一度送信して下さい。"));
        return false;
    }
    addEntry(TTalvineSyoriInfo::Warning, kSkippedJisyoEntries,
             QStringLiteral("摘要・取引先辞書の%1件は、受信したデータに分類がないため移行しませんでした。").arg(skipped.size()));
    return true;
}

bool TCashBookLoaderBox::MoveDataListName()
{
    try {
        QString entText;
        int dataLock = 0;
        FbQuery local(LocalTransaction(), QStringLiteral("SELECT ENTTEXT,DATALOCK FROM ACCDEF1 WHERE REC=1"));
        for (local.Open(); !local.Eof(); local.Next()) {
            entText = local.Field(0).AsString();
            dataLock = local.Field(1).AsInteger();
        }
        local.Close();
        FbQuery received(ReceiveTransaction(), QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT=:ENTTEXT,"
                                                              "PASWORD=:PASWORD,WEB_HOLDER=:WEB_HOLDER,"
                                                              "DATALOCK=:DATALOCK WHERE REC=1"));
        received.Bind({{"ENTTEXT", entText}, {"PASWORD", QString()}, {"WEB_HOLDER", QString()}, {"DATALOCK", dataLock}});
        received.ExecQuery();
    } catch (const std::exception& e) {
        failStep(QStringLiteral("「データリスト名称の更新」に失敗しました。 "), e);
    }
    return true;
}

bool TCashBookLoaderBox::CleanupReceiveData()
{
    if (ImportKind != 0)
        return true;
    try {
        for (const char* table : {"OPINF", "OPHIST", "OPLICENSE", "OPDEFSISETU"}) {
            FbQuery q(ReceiveTransaction(), QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
            q.ExecQuery();
        }
        FbQuery q(ReceiveTransaction(), QStringLiteral("DELETE FROM ACCREG WHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)"));
        for (const QString& code : {QStringLiteral("合算データ区分"), QStringLiteral("合算データ数")}) {
            q.Bind({{"AGROUP", QStringLiteral("基本設定")}, {"ACODE", code}});
            q.ExecQuery();
            q.Close();
        }
    } catch (const std::exception& e) {
        failStep(QStringLiteral("取り込み後処理に失敗しました。 "), e);
    }
    return true;
}

void TCashBookLoaderBox::ReplaceDataFile()
{
    // The open set (a consolidated set's distributed sets with it) is held for the whole swap:
    // the engine's hold, recorded before it is taken, keeps every program out, and one attached
    // now refuses the swap before anything of the set changes. The received file is first
    // copied beside the live one, then renamed over it in one step: a run cut off at any point
    // leaves the data set's file either the old one or the new one, never missing, and a
    // failure leaves the old one in place. What a cut run left (its hold, its staging copy)
    // is put right at the next list read.
    OpenDataSetGate gate(DataSetGate::EngineHold::ByGate);
    if (const QString refusal = gate.Take(QStringLiteral("取り込み")); !refusal.isEmpty()) {
        addEntry(3, -100, refusal);
        return;
    }
    TDM& d = dm();
    const int mode = ConnectMode;
    const QString target = JoinPath(SystemDef().DataDir, DataDbFileName);
    const QString staging = StagedDataFileOf(SystemDef().DataDir);

    bool replaced = CopyDataFile(m_receivePath, staging, mode);
    FaultPoint("masters-swap-staged");
    replaced = replaced && d.FMove(staging, target, mode);
    if (d.FExist(staging, mode))
        d.FDel(staging, mode, false);
    gate.Release();
    if (!replaced)
        addEntry(3, -100, QStringLiteral("受信データの移行処理後のコピーに失敗しました。"));
}
