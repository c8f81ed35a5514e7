#pragma once
// The administrator test: fnIsAdminOperator. No database access.

// True when every operator counts as an administrator (AdminForAll 1), the operator
// belongs to the accountants' office (JIMUSHO) or has job level 9.
bool fnIsAdminOperator();
