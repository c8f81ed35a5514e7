#pragma once
// The cash-book import's journal step: walks the received cash lines in date order, finds
// each one's counterpart in the open data set, and inserts, updates, restores or deletes
// the local entry through the journal writer, stamping it with the received line's
// identity so that a later import finds it again.
// Carries: MergeGenkinSiwake, FindLocalEntry, IsReceivedNewer, RestoreLocalEntry,
// FillFromReceived, WriteEntry, StampReserve, LogEntry, TSiwakeInfo.

#include <QDateTime>
#include <QString>

#include "core/TSWKREC.h"
#include "exchange/cashbook/TCashBookStepContext.h"

class FbQuery;
class TSiwakeWrite;

class TCashJournalMerge
{
public:
    // The writer and its record are the import dialog's; the writer is on the context's
    // local transaction.
    TCashJournalMerge(TCashBookStepContext& ctx, TSiwakeWrite& writer, TSWKREC& record)
        : m_ctx(ctx), m_writer(writer), m_record(record) {}

    // True when the log's result is not negative afterwards. A line the writer does not
    // take logs -111 and the walk goes on; a database error is logged (-100) and passed on.
    bool MergeGenkinSiwake();

private:
    // One received line, as the merge reads it.
    struct ReceivedLine
    {
        int REC = 0, SWKNO = 0, DELFLG = 0, RESERVE1 = 0, LINKREC = 0;
        QString SCODE, KCODE, KNAME, R_KNAME;
        QDateTime HIZUKE;
        int KESSAN = 0, DNUM = 0, SNUM = 0;
        TSwkBalance L, R; // codes and tax codes only
        qint64 KINGAKU = 0, ZEIGAKU = 0;
        int ZEIRITUNO = 0, AUTCALCU = 0, TAXCALCU = 0, OLDRATE = 0, FUSEN1 = 0, FUSEN2 = 0;
        QString TEKTEXT, TORTEXT, COMMENT, AO_COMMENT;
    };
    // The local counterpart of a received line.
    struct Match
    {
        int REC = 0, SWKNO = 0, LINKREC = 0, DELFLG = 0, RESERVE1 = 0, RESERVE2 = 0;
        bool notFound = true;
        bool localDeleted = false;
    };
    // The parts of a log line, kept for the whole step.
    struct TSiwakeInfo
    {
        int number = 0;
        QString date, counterAccount, description, amount;
        QString message;
    };

    static ReceivedLine readLine(FbQuery& q);
    void FindLocalEntry(const ReceivedLine& line, int cls);
    // Looks at the first row of the local search with that condition; fills m_match.
    bool readMatch(FbQuery& q);
    QString voucherRecs(int swkno);
    bool IsReceivedNewer(const ReceivedLine& line) const;
    void RestoreLocalEntry(const ReceivedLine& line);
    void FillFromReceived(const ReceivedLine& line);
    int WriteEntry(const ReceivedLine& line);
    void StampReserve(const ReceivedLine& line);
    void LogEntry(int number, const QString& message);
    void mergeLive(const ReceivedLine& line);
    void mergeDeleted(const ReceivedLine& line);

    TCashBookStepContext& m_ctx;
    TSiwakeWrite& m_writer;
    TSWKREC& m_record;
    Match m_match;
    TSiwakeInfo m_info;
    QString m_cash;       // the open data set's cash account
    int m_checkCode = 0;  // of the last refused check
    int m_auditRefusals = 0;
};
