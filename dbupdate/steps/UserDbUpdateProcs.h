#pragma once
// The script procedures of the accounting database's update steps; each returns the
// step's result code (1 done).
// Carries: UserDbUpdate011 .. UserDbUpdate105 (1.0.4 is no step), UserDbUpdate200, UserDbUpdate204.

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
