#pragma once
// The processing log that the cash-book exchange keeps: one entry per reported step,
// and the result code that an object keeping such a log gives.
// Carries: TTalvineSyoriInfo, TTalvineSyoriLog, SyoriLogResult, SyoriKindText.

#include <QByteArray>
#include <QString>

#include <vector>

struct TTalvineSyoriInfo
{
    enum Kind : quint8 { None = 0, Information = 1, Warning = 2, Error = 3 };

    QString Name;      // who wrote the entry; empty in the entries of the log itself
    quint8 Kind = None;
    qint32 Number = 0; // 1 success, negative an error, other values warnings or notes
    QString Message;
};

using TTalvineSyoriLog = std::vector<TTalvineSyoriInfo>;

// From the first entry on, each entry's number in turn; the walk stops at the first
// error entry (its number) or at the first entry numbered 1 (1). An empty log gives 0,
// a log without either the last entry's number.
qint32 SyoriLogResult(const TTalvineSyoriLog& log);

// "" / "情報" / "警告" / "エラー" for the kinds 0-3; "" for any other.
QString SyoriKindText(quint8 kind);

// The log as the text of its export file: per entry quote + field + quote + separator for
// the kind's text, the number and the message, then CR LF and an empty line (CR LF);
// nothing inside a value is escaped, except that without a quote character a separator
// inside a value becomes a blank. Shift_JIS.
QByteArray SyoriLogFileText(const TTalvineSyoriLog& log, QChar separator, const QString& quote);
