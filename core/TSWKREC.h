#pragma once
// One journal entry as the programs handle it: a debit side and a credit side that the
// database keeps as two lines of SIWAKE sharing SWKREC. Amounts and rates are fixed-point
// values in ten-thousandths (NUMERIC(16,4)); a rate is a percentage (8 % is 80000).
// Carries: TSwkBalance, TSWKREC.

#include <QDateTime>
#include <QString>

#include <cstdint>

// One side of an entry: its account combination and the side's tax calculation.
struct TSwkBalance
{
    QString KGROUP;   // account group
    QString USERCODE; // the account's code as the operator knows it
    QString HCODE;    // sub-account code; a single blank is none
    QString BCODE;    // department code; a single blank is none
    QString KNAME;
    QString HNAME;
    QString BNAME;
    int32_t TAXCODE = 0;
    int32_t TAXUH = 0;  // 1 sales side, 2 purchase side, 0 none
    int32_t TAXDC = 0;
    int64_t NUK = 0;    // net amount
    int64_t ZEI = 0;    // tax amount
    int64_t RIT = 0;    // rate
    int32_t SIKIN = 0;  // the account's funds code for this side
};

struct TSWKREC
{
    QString PCNAME;      // the workstation; never written to the database
    int32_t REC = 0;     // record of the debit line; 0 before the entry is stored
    int32_t SITREC = 0;
    int32_t SWKREC = 0;  // entry number shared by both lines
    int32_t SWKNO = 0;   // shared by every corrected version of the entry
    int32_t DELFLG = 0;  // 0 valid, 1 deleted, 2 replaced by a corrected version
    int32_t TAISHAKU = 1;
    QDateTime HIZUKE;
    int32_t MNUM = 0;
    int32_t KESSAN = 0;
    int32_t SDAYNUM = 0;
    int32_t MDAYNUM = 0;
    int32_t DNUM = 0;
    int32_t SNUM = 0;
    QString SCODE;
    TSwkBalance L;       // debit side (columns L_...)
    TSwkBalance R;       // credit side (columns R_...)
    int64_t KINGAKU = 0;
    int64_t ZEIGAKU = 0;
    int32_t ZEIRITUNO = 0;
    int32_t AUTCALCU = 0; // 0: the tax amount was entered by hand
    int32_t TAXCALCU = 0; // 0 tax included, 1 tax added, other no tax
    int32_t OLDRATE = 0;  // rate number
    int32_t TEKCODE = 0;
    QString TEKTEXT;
    int32_t TORCODE = 0;
    QString TORTEXT;
    int32_t FUSEN1 = 0;
    int32_t FUSEN2 = 0;
    int32_t FUSEN3 = 0;
    int32_t FUSEN4 = 0;
    int32_t FUSEN5 = 0;
    QDateTime CTIME;     // audited once set
    QString COMMENT;
    QString AO_COMMENT;
    QString LINKKEY;
    int32_t LINKKUB = 0;
    int32_t LINKREC = 0;
    int32_t LOCALFLG = 0;
    int32_t RESERVE1 = 0;
    int32_t RESERVE2 = 0;
    QDateTime RTIME;
    int32_t OPCODE = 0;
};
