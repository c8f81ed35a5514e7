#pragma once
// The registry of the accounting database's update steps, in ascending version order.
// Carries: MakeAccountingUpdateList.

#include "dbupdate/TDbUpdateListRec.h"

// Texts that name the product follow the application information and edition in force.
TArrayDbUpdateListRec MakeAccountingUpdateList();
