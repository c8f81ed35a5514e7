#pragma once
// The script procedures of the accounting database's update steps; each returns the
// step's result code (1 done).
// Carries: UserDbUpdate011 .. UserDbUpdate105 (1.0.4 is no step), UserDbUpdate200, UserDbUpdate204,
// UserDbUpdate300 .. UserDbUpdate704, UserDbUpdate800 .. UserDbUpdate1000.

int UserDbUpdate011();
int UserDbUpdate012();
int UserDbUpdate013();
int UserDbUpdate014();
int UserDbUpdate015();
int UserDbUpdate020();
int UserDbUpdate021();
int UserDbUpdate022();
int UserDbUpdate030();
int UserDbUpdate031();
int UserDbUpdate032();
int UserDbUpdate033();
int UserDbUpdate034();
int UserDbUpdate040();
int UserDbUpdate041();
int UserDbUpdate100();
int UserDbUpdate101();
int UserDbUpdate102();
int UserDbUpdate103();
int UserDbUpdate105();

int UserDbUpdate200();
int UserDbUpdate204();

// 3.0.0 to 7.0.4: dbupdate/steps/UserDbUpdateShippedSteps.cpp.
int UserDbUpdate300();
int UserDbUpdate301();
int UserDbUpdate303();
int UserDbUpdate304();
int UserDbUpdate306();
int UserDbUpdate307();
int UserDbUpdate400();
int UserDbUpdate402();
int UserDbUpdate500();
int UserDbUpdate502();
int UserDbUpdate505();
int UserDbUpdate600();
int UserDbUpdate610();
int UserDbUpdate613();
int UserDbUpdate700();
int UserDbUpdate702();
int UserDbUpdate703();
int UserDbUpdate704();

// 8.0.0 to 10.0.0: dbupdate/steps/UserDbUpdateSteps80.cpp.
int UserDbUpdate800();
int UserDbUpdate802();
int UserDbUpdate803();
int UserDbUpdate900();
int UserDbUpdate901();
int UserDbUpdate902();
int UserDbUpdate903();
int UserDbUpdate904();
int UserDbUpdate905();
int UserDbUpdate1000();
