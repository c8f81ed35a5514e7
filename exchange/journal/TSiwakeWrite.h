#pragma once
// Reads, checks and writes journal entries of the open accounting data set, one record
// (TSWKREC) per entry; the two lines, the correction history and the numbering belong to
// the journal procedures of the database. Shows nothing: a check answers with a code and a
// message, a database error is logged (context "TSiwakeWrite.<routine>") and raised again.
// Documented routines: MsgType, OwnTransaction, Transaction/SetTransaction, SCode/SetSCode,
// CheckFlags, PastYear, KobetuList, InitSiwakeRec, GetSiwake, TestSiwake, PutSiwake,
// DeleteSiwake, RestoreSiwake, GetKamokuArray, FindKamoku.

#include <array>
#include <functional>
#include <vector>

#include <QDate>
#include <QString>
#include <QStringList>

#include "core/TSWKREC.h"
#include "exchange/journal/SiwakeRecords.h"

class FbTransaction;

class TSiwakeWrite
{
public:
    // Switches of TestSiwake; the first one switches nothing.
    enum CheckFlag { cfUnused, cfKamoku, cfTax, cfKingaku, cfText, cfKobetu };

    TSiwakeWrite();

    // 0 the wording for entries typed on the screen, 1 for imported data.
    quint8 MsgType = 0;
    // One-shot: the next operation starts the transaction when it is idle, ends what it
    // started (PutSiwake, DeleteSiwake and RestoreSiwake roll back on a failure, the others
    // commit) and clears the switch.
    bool OwnTransaction = false;
    std::array<bool, 6> CheckFlags{true, true, true, true, true, true};
    // The journal GetSiwake reads: 0 this year, 1 and 2 the years before.
    int PastYear = 0;
    // The individual-cost codes an entry's SNUM must name; the caller supplies them.
    std::vector<TComListRec_s> KobetuList;
    int KobetuIndex = -1; // the entry of the last code found
    // The pause between two attempts of a store after a lock conflict, in milliseconds.
    std::function<void(int)> LockRetryWait;

    // The transaction every operation runs in; its default database is the data set's.
    // Callers that move their statements to another transaction move the writer too.
    void SetTransaction(FbTransaction& tr) { m_tr = &tr; }
    FbTransaction* Transaction() const { return m_tr; }

    // The facility of the entries; setting it loads its account set.
    const QString& SCode() const { return m_scode; }
    void SetSCode(const QString& scode);

    const std::vector<TKamokuRec>& KamokuArray() const { return m_kamoku; }
    // "usercode=index" of each account's first row in KamokuArray.
    const QStringList& KamokuIndex() const { return m_kamokuIndex; }
    // The combination FindKamoku looked up last.
    const TBALANCE& Current() const { return m_current; }

    void InitSiwakeRec(TSWKREC& rec, int kessan, const QDate& date) const;
    // The entry whose debit line is `recNo`; a missing entry leaves a new record of today
    // (REC 0, so PutSiwake inserts it). viewSwitch other than 0 reads this year's journal through its view.
    void GetSiwake(TSWKREC& rec, int recNo, int viewSwitch);
    // True with code 0 and an empty message when the entry may be stored; completes the
    // record (period, groups, funds codes, names, tax codes and attributes, texts).
    bool TestSiwake(TSWKREC& rec, int& code, QString& message);
    // Insert (REC 0): the new REC. Update: 0, or -1 when the entry was deleted meanwhile,
    // -2 when it was corrected meanwhile (REC then names the current version).
    int PutSiwake(TSWKREC& rec);
    int DeleteSiwake(int swkrec);  // the procedure's result plus 1
    int RestoreSiwake(int swkrec); // always 1
    bool GetKamokuArray(const QString& scode);
    bool FindKamoku(const QString& scode, const QString& bcode, const QString& userCode, const QString& hcode);

private:
    struct StoredNames;
    enum class OnFailure { Commit, Rollback };

    FbTransaction& transaction() const;
    // Runs one operation in the caller's transaction, or with OwnTransaction set in one it
    // starts and ends; a database error is logged under the routine's name and raised again.
    void run(const char* routine, OnFailure onFailure, const std::function<void(FbTransaction&)>& body);

    void readSiwake(FbTransaction& tr, TSWKREC& rec, int recNo, int viewSwitch);
    int check(FbTransaction& tr, TSWKREC& rec, QString& message);
    void readStoredNames(FbTransaction& tr, int recNo, StoredNames& debit, StoredNames& credit);
    int checkSide(FbTransaction& tr, TSWKREC& rec, bool debit, const StoredNames& stored, QString& message);
    int checkTax(TSWKREC& rec, bool debit, QString& message) const;
    int fail(int row, QString& message) const; // the row's code; its text into the message
    int store(FbTransaction& tr, TSWKREC& rec);
    bool loadKamoku(FbTransaction& tr, const QString& scode);
    bool findKamoku(FbTransaction& tr, const QString& scode, const QString& bcode, const QString& userCode,
                    const QString& hcode);
    int countKamokuRows(FbTransaction& tr, const QString& scode, const QString& userCode, const char* condition);

    FbTransaction* m_tr = nullptr;
    QString m_scode;
    TBALANCE m_current;
    std::vector<TKamokuRec> m_kamoku;
    QStringList m_kamokuIndex;
};
