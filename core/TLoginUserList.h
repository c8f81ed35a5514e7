#pragma once
// The operators logged on to the system, as records and display lines "%d:%s".
// Documented routines: Create, Clear, GetOpCode, GetName. TLoginUserListOnDef loads it.

#include <QString>
#include <QStringList>

#include <vector>

struct TLoginUserListRec
{
    int OPERATORCODE = 0;
    QString OPNAME;
    QString PCNAME;
};

class TLoginUserList
{
public:
    virtual ~TLoginUserList() = default;

    std::vector<TLoginUserListRec> Items;
    QStringList Lines;
    int Count = 0;
    // Arguments of the last load.
    int GroupId = 0;
    int OpCode = 0;
    bool AllUsers = false;

    void Clear();
    int GetOpCode(int index) const;   // 0 outside the list
    QString GetName(int index) const; // empty outside the list
};
