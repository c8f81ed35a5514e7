#pragma once
// The registry of the system database's update steps, in ascending version order.
// Carries: MakeSystemUpdateList.

#include "dbupdate/TDbUpdateListRec.h"

// Texts that name the product follow the application information and edition in force.
TArrayDbUpdateListRec MakeSystemUpdateList();
