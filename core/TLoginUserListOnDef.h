#pragma once
// The logged-on operators of a group read from the system database (LOGONUSERLIST),
// by default without the calling operator's own log-on rows.
// Documented routines: Create, Execute.

#include "core/TLoginUserList.h"

class TLoginUserListOnDef : public TLoginUserList
{
public:
    // Runs on the data module's system transaction. A failure is reported (database
    // error handler or error box) and then thrown on to the caller.
    void Execute(int groupId, int opNo, bool allUsers);
};
