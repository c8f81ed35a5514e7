// The cash-book import's rows of the run (ImportKind 1): the account check and the master
// migration, the cash-journal merge and the comparison of the cash balances.
#include "exchange/cashbook/TCashBookLoaderBox.h"

#include "exchange/cashbook/TCashBookMasterSteps.h"
#include "exchange/cashbook/TCashBookStepContext.h"
#include "exchange/cashbook/TCashJournalMerge.h"
#include "exchange/journal/TSiwakeWrite.h"

// Returns false only for a differing account scheme, on which runSteps discards at once without a
// final entry. A negative result returns true, so the caller discards through its usual path and
// still logs the final entry.
bool TCashBookLoaderBox::RunCashBookSteps()
{
    TCashBookStepContext ctx;
    ctx.Local = &LocalTransaction();
    ctx.Received = &ReceiveTransaction();
    ctx.TextKind = TextKind;
    ctx.ImportKind = ImportKind;
    ctx.SitenList = &m_sitenList;
    ctx.AddLog = [this](quint8 kind, qint32 number, const QString& message) { addEntry(kind, number, message); };
    ctx.Result = [this] { return GetSyoriResult(); };
    TCashBookMasterSteps master(ctx);
    TCashJournalMerge journal(ctx, *m_siwakeWrite, m_swkRec);

    if (GetSyoriResult() < 0)
        return true;
    showCaption(QStringLiteral("科目体系の整合チェック中です…"));
    const bool schemeMatches = master.CheckKamokuTaikei();
    // Copied before the return below, so the received version is kept even when the schemes
    // differ.
    ReceivedVersion = {ctx.RecvMajor, ctx.RecvMinor1, ctx.RecvMinor2};
    if (!schemeMatches)
        return false;
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"補助科目の移行中です…", [&] { master.MoveHojoKamoku(); }},
        {"開始残高の移行中です…", [&] { master.MoveKaisiZandaka(); }},
        {"現金仕訳の移行中です…", [&] { journal.MergeGenkinSiwake(); }},
    };
    for (const auto& [caption, step] : steps) {
        // The result is read again before each step, so a failure logged by one step keeps the
        // next from starting. An exception leaves the loop and reaches RunImport, which rolls back
        // a transaction the run itself started.
        if (GetSyoriResult() < 0)
            return true;
        showCaption(QString::fromUtf8(caption));
        step();
        advanceProgress();
    }
    if (TextKind == 0 && GetSyoriResult() >= 0) {
        showCaption(QStringLiteral("現金残高の比較中です…"));
        master.CompareGenkinZandaka();
    }
    return true;
}
