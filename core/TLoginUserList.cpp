/*
 * Empties the list for a new load and answers codes and names by position, with Count as the
 * bound.
 */
#include "core/TLoginUserList.h"

void TLoginUserList::Clear()
{
    Items.clear();
    Lines.clear();
    Count = 0;
    OpCode = 0;
}

int TLoginUserList::GetOpCode(int index) const
{
    return index >= 0 && index < Count ? Items[index].OPERATORCODE : 0;
}

QString TLoginUserList::GetName(int index) const
{
    return index >= 0 && index < Count ? Items[index].OPNAME : QString();
}
