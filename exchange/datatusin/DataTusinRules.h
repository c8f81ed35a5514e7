#pragma once
// The decisions of a data receive that need no database, server or window: the
// combined-data kinds that may replace each other, the combined-data settings a
// receive leaves in the restored data set, and the comparison report of two data
// sets' information.
// Carries: CombinedKindRefusal, TCombinedTexts, CombinedDataToWrite,
// IsUnreadableDataInfo, VerifyReportLines, RelayStampText.

#include <QString>
#include <QStringList>

#include <optional>

struct TDataInfomationRec;

// The warning that refuses a received data set of receivedKind over an open one of
// openKind (0 normal, 1 combined, 2 combined with branches, 10 distributed child);
// empty when the receive may go on. Only combined data insist on their own kind.
QString CombinedKindRefusal(int openKind, int receivedKind);

// A data set's combined-data kind and count, as the ACCREG texts hold them.
struct TCombinedTexts
{
    QString kind;
    QString count;
    bool operator==(const TCombinedTexts&) const = default;
};

// What a receive writes into the restored data set: `before` as read from the open
// data set before the receive (stand-alone, run mode other than 3), `restored` as
// read from the restored one. Nothing when nothing is written.
//  - stand-alone, run mode not 3, kind before "1", "2" or "10": the texts from before;
//  - stand-alone, run mode not 3, kind before "0": "0" and "0" when the restored data
//    set is a distributed child ("10"), else nothing;
//  - stand-alone otherwise (run mode 3, an empty or other kind): nothing;
//  - the server modes: always "0" and "0".
std::optional<TCombinedTexts> CombinedDataToWrite(int connectMode, int runMode, const TCombinedTexts& before,
                                                  const TCombinedTexts& restored);

// A record whose trade name and first and last days are all empty.
bool IsUnreadableDataInfo(const TDataInfomationRec& rec);

// The report of what differs between the source and the target, group by group (trade
// name, first day, last day, a smaller total journal count), each group ending with an
// empty line; empty when nothing differs. Dates go through the era form when wareki.
QStringList VerifyReportLines(const QString& caption, const TDataInfomationRec& source,
                              const TDataInfomationRec& target, bool wareki);

// A relay reply's time "yyyymmddhhnn" as the grid shows it: "yyyy/mm/dd hh:nn", or
// with wareki the era date ("yy/mm/dd", style 2), a blank and "hh:nn".
QString RelayStampText(const QString& stamp, bool wareki);

// A step of a transfer whose file could not be written in `folder`: a full disk (or a
// quota or size limit, err ENOSPC, EDQUOT, EFBIG) is told as the lack of space it is, any
// other refusal with the system's reason; never as a bad or missing file.
QString WriteFailureMessage(const QString& folder, int err);
// The same lines without the message's frame, as the detail of another message.
QString WriteFailureText(const QString& folder, int err);
