#pragma once
// One relay folder as the last folder list described it; all fields are texts.

#include <QString>

// Compares a folder's DataPassword with a communication password in constant
// time, so the time taken tells nothing of how much of it matched.
bool SameDataPassword(const QString& folderPassword, const QString& password);

struct TRelayFolderRec
{
    QString FolderNo;        // the folder's number as the server names it
    QString DataName;        // Base64-decoded; empty (trimmed) when the folder holds no data
    QString TermNo;          // fiscal-year number
    QString PeriodStart;     // "yyyy/mm/dd hh:nn"
    QString PeriodStartText; // as displayed
    QString PeriodEnd;
    QString PeriodEndText;
    QString SentAt;          // time of the folder's last send
    QString SentText;
    QString DataPassword;    // the password the sender sent as fPa
    QString VersionCode;     // the send's fYobi
    QString ReceivedAt;      // time of the last receive
    QString ReceivedText;    // "-" when there is none after the last send
};
