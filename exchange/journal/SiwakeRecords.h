#pragma once
// Records the journal-entry writer keeps: a row of a facility's account set (TKamokuRec),
// the combination last looked up (TBALANCE with its facility, department, account and
// sub-account parts) and an individual-cost code (TComListRec_s).
// Carries: TSISREC, TBUMREC, TKMKREC, THOJREC, TBALANCE, TKamokuRec, TComListRec_s.

#include <QString>

struct TSISREC
{
    QString SCODE;
    QString SNAME;
};

struct TBUMREC
{
    QString BCODE;
    QString BNAME;
};

// An account as the masters keep it; codes whose column type differs between data
// versions are kept as text.
struct TKMKREC
{
    QString KCODE;
    QString USERCODE;
    int REC = 0;
    QString GROUPM1;
    QString GROUPM2;
    QString KNAME;
    int BLDAC = 0;
    int DAC = 0;
    int DELFLG = 0;
    int TAX_LCODE = 0;
    int TAX_RCODE = 0;
    int FUN_LCODE = 0;  // funds code of the debit side
    int FUN_RCODE = 0;  // funds code of the credit side
    QString HOJOSW;
    QString BPFLG;
    QString KEIHKUBU;
    QString EXT1_A4;
    QString EXT1_A3;
    QString EXT1_KS;
};

struct THOJREC
{
    QString KCODE;
    QString HCODE;      // a single blank is the account's own row
    QString HNAME;
    int REC = 0;
    int TAX_LCODE = 0;
    int TAX_RCODE = 0;
};

// One combination of facility, department, account and sub-account.
struct TBALANCE
{
    TSISREC SIS;
    TBUMREC BUM;
    TKMKREC KMK;
    THOJREC HOJ;
};

// One row of KAMOKU_SZ of a facility; the first row of each account carries whether the
// account has sub-accounts and departments there.
struct TKamokuRec
{
    TBUMREC BUM;
    TKMKREC KMK;
    THOJREC HOJ;
    bool HasHojo = false;
    bool HasBumon = false;
};

struct TComListRec_s
{
    QString Code;
    QString Name;
};
