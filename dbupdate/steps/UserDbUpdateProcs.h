#pragma once
// The script procedures of the accounting database's update steps; each returns the
// step's result code (1 done).
// Carries: UserDbUpdate011 .. UserDbUpdate014, UserDbUpdate200, UserDbUpdate204.

int UserDbUpdate011();
int UserDbUpdate012();
int UserDbUpdate013();
int UserDbUpdate014();

// UserDbUpdate100 .. UserDbUpdate105 (1.0.4 is no step).
int UserDbUpdate100();
int UserDbUpdate101();
int UserDbUpdate102();
int UserDbUpdate103();
int UserDbUpdate105();

int UserDbUpdate200();
int UserDbUpdate204();
