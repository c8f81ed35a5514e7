#pragma once
// The script procedures of the system database's update steps; each returns the step's
// result code (1 done).
// Carries: SystemDbUpdate031 .. SystemDbUpdate904, SystemStepTemplateNames.

#include <QString>

int SystemDbUpdate031();
int SystemDbUpdate032();
int SystemDbUpdate033();
int SystemDbUpdate101();
int SystemDbUpdate300();
int SystemDbUpdate305();
int SystemDbUpdate307();
int SystemDbUpdate400();
int SystemDbUpdate402();
int SystemDbUpdate500();
int SystemDbUpdate700();
int SystemDbUpdate704();
int SystemDbUpdate800();
int SystemDbUpdate802();
int SystemDbUpdate904();

// The code-scheme template of scheme number 1-10 that step 5.0.0 reads in the
// federation edition; empty for a number without one.
QString SystemStepTemplateName(int schemeNo);
