#pragma once
// For the cash-book transfer tests: the office's cash-book data set open as data set 2,
// the module's own transfer routines, the stamps of its journal as text, and the sends
// that fill the cash-book relay folders.

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <map>
#include <string>

#include "core/AppGlobals.h"
#include "exchange/datatusin/tests/DataTusinFixture.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "tools/fixture/FixtureCashBook.h"

namespace {

// Stamps per entry, "RESERVE1/RESERVE2/LINKKEY/LINKKUB/LINKREC/LOCALFLG", of the office's
// cash book after the arrangement of the tests: RESERVE2 7 and LOCALFLG 3 on every line,
// entry 7 linked under the cash book's own key "CB-77". Entry 4 is a deleted cash
// entry, 5 a bank entry, 6 a bank entry the cash book linked (LINKREC 3).
using Stamps = std::map<int, QString>;
const Stamps kBefore = {
    {1, "0/7//0/0/3"}, {2, "0/7//0/0/3"}, {3, "0/7//0/0/3"}, {4, "0/7//0/0/3"},
    {5, "0/7//0/0/3"}, {6, "0/7//0/3/3"}, {7, "0/7/CB-77/10/0/3"},
};
// Full stamping: every cash line gets its debit line's REC (2 * SWKREC - 1) in RESERVE1,
// the live ones also as LINKKEY with LINKKUB 10; the line chosen by its LINKREC alone
// is cleared; the bank entry is not read.
const Stamps kFull = {
    {1, "1/0/1/10/0/0"}, {2, "3/0/3/10/0/0"}, {3, "5/0/5/10/0/0"}, {4, "7/0//0/0/0"},
    {5, "0/7//0/0/3"}, {6, "0/0//0/0/0"}, {7, "13/0/13/10/0/0"},
};
// Link stamping: only the live lines not yet linked, LINKREC lines included.
const Stamps kLinked = {
    {1, "0/7/1/10/0/3"}, {2, "0/7/3/10/0/3"}, {3, "0/7/5/10/0/3"}, {4, "0/7//0/0/3"},
    {5, "0/7//0/0/3"}, {6, "0/7/11/10/3/3"}, {7, "0/7/CB-77/10/0/3"},
};

// Both lines of every entry, which the stamping updates together: the debit line's
// stamps, or a note when the credit line differs.
Stamps readStamps(FbTransaction& tr)
{
    Stamps out;
    FbQuery q(tr, QStringLiteral("SELECT SWKREC, RESERVE1, RESERVE2, LINKKEY, LINKKUB, LINKREC, LOCALFLG "
                                 "FROM SIWAKE ORDER BY REC"));
    for (q.Open(); !q.Eof(); q.Next()) {
        const QString text = QStringLiteral("%1/%2/%3/%4/%5/%6")
                                 .arg(q.Field(1).AsInteger())
                                 .arg(q.Field(2).AsInteger())
                                 .arg(q.Field(3).AsString())
                                 .arg(q.Field(4).AsInteger())
                                 .arg(q.Field(5).AsInteger())
                                 .arg(q.Field(6).AsInteger());
        const auto [it, first] = out.emplace(q.Field(0).AsInteger(), text);
        if (!first && it->second != text)
            it->second += QStringLiteral(" but credit ") + text;
    }
    q.Close();
    return out;
}

std::string describe(const Stamps& stamps)
{
    QStringList lines;
    for (const auto& [swkrec, text] : stamps)
        lines << QStringLiteral("%1: %2").arg(swkrec).arg(text);
    return lines.join(QStringLiteral(", ")).toStdString();
}

} // namespace

class CashBookTest : public RelayTransferTest
{
protected:
    void SetUp() override
    {
        RelayTransferTest::SetUp();
        DataTusinTransfers() = TDataTusinTransfers{}; // the module's own routines
        useOffice();
    }

    void TearDown() override
    {
        RunMode = 0;
        RelayTransferTest::TearDown();
    }

    // The office's cash book as data set 2, built afresh, open, and arranged as kBefore
    // says; the relay folders of the cash-book ID empty.
    void useOffice()
    {
        d->AccDatDisconnect(SystemDef().DataDir, false, false);
        const QString dataDir = folder.DataSetFolder(2);
        QDir(dataDir).removeRecursively();
        FixtureCashBook book = FixtureCashBook::Office();
        book.dataSet.rec = 2;
        FixtureCashBook::Create(folder.SysDir(), book);
        SystemDef().DataDir = dataDir;
        ASSERT_TRUE(d->fnAccDatConnected(QString(), dataDir, false));
        // The cash-book ID and password live in the data set, so received masters bring them.
        execDat(QStringLiteral("UPDATE TUSIN_ID SET HOLDER = 'CB0001', PASWORD = 'cbpass' WHERE REC = 1"));
        ASSERT_TRUE(d->fnGetAccInfo());
        ASSERT_EQ(AccInf().TUSIN_HOLDER[1], QStringLiteral("CB0001"));
        execDat(QStringLiteral("UPDATE SIWAKE SET RESERVE2=7, LOCALFLG=3"));
        execDat(QStringLiteral("UPDATE SIWAKE SET LINKKEY='CB-77' WHERE SWKREC=7"));
        QDir(stub.root + QStringLiteral("/ftp/CB0001")).removeRecursively();
        SetFolders({});
    }

    Stamps stamps()
    {
        FbTransactionGuard tr(d->IBTransactionDAT);
        return readStamps(tr);
    }

    // Every update of the journal line numbered `rec` fails from now on.
    void refuseUpdatesOf(int rec)
    {
        execDat(QStringLiteral("CREATE EXCEPTION E_STAMP_REFUSED 'stamping refused'"));
        execDat(QStringLiteral("CREATE TRIGGER T_STAMP_REFUSED FOR SIWAKE BEFORE UPDATE AS BEGIN "
                               "IF (OLD.REC = %1) THEN EXCEPTION E_STAMP_REFUSED; END")
                    .arg(rec));
    }

    // The cash-book relay folders (01-03) that hold a file.
    QStringList foldersWithFile() const
    {
        QStringList out;
        for (int n = 1; n <= 3; ++n)
            if (QFileInfo::exists(remote(QStringLiteral("qxacc.wen"), n, "CB0001")))
                out << QStringLiteral("0%1").arg(n);
        return out;
    }

    // The module run of a processing type, started modally, the send question answered Yes.
    int run(int type)
    {
        messages.answer(mrYes);
        return MakeForm(type)->Run(1);
    }
};
