#pragma once
// The operators of a group with their job-level names, for choice lists.
// Documented routines: Create, Clear, SetTransaction, Execute, GetText, GetOpCode, IndexOfOpCode.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class FbTransaction;

struct TUserListRec
{
    int GROUPID = 0;
    int OPCODE = 0;
    QString OPNAME;
    QString PASWORD;      // always empty: lists never read a password
    int JOBLEVEL = 0;
    QString NAME;         // name of the job level
    bool JIMUSHO = false;
    bool OKINIIRI = false;
    bool KANSA = false;   // never set by this list
    QStringList SITENLIST;
    QString SITENTEXT;
    bool MYNUMBER_ADM = false;
};

class TUserList
{
public:
    TUserList(); // its own read-committed transaction on the data module's system database
    ~TUserList();
    TUserList(const TUserList&) = delete;
    TUserList& operator=(const TUserList&) = delete;

    QString TopCaption; // when set, a first entry with operator code 0
    int GroupId = 0;
    std::vector<TUserListRec> Items;
    QStringList Lines;  // "%d:%s" of code and name
    int Count = 0;

    void Clear();
    // which -1: the list's own transaction again; 0: the given one for the system database.
    // The accounting side is not carried: nothing in this program lists through it.
    void SetTransaction(FbTransaction* transaction, int which);
    void Execute();
    QString GetText() const;
    int GetOpCode(int index) const;
    int IndexOfOpCode(int opCode) const;

private:
    void readRows(FbTransaction& tr);

    std::unique_ptr<FbTransaction> m_ownTransaction;
    FbTransaction* m_sysTransaction = nullptr;
};
