#pragma once
// The request line of a relay control request, byte for byte:
//   GET /request.php?Scode=NNNN&key=value... HTTP/1.0
// Values go out as stored, unencoded; only the name fSg is Base64 and escaped.
// A value that would break the line (a CR, LF, blank or other control character)
// makes the request unsafe: it is refused before connecting, never re-encoded.
// Carries: TRelayRequest, the five requests, RelayNameValue, RelayDateValue,
// RelayVersionValue.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

struct TACCINF;

class TRelayRequest
{
public:
    explicit TRelayRequest(int scode);
    TRelayRequest& Add(const char* key, const QByteArray& value);
    TRelayRequest& Add(const char* key, const QString& value); // as CP932

    int Scode() const { return m_scode; }
    QByteArray Line() const;
    bool IsSafe() const;
    // The reply line carrying the status: 5, or 6 for the three completion requests.
    int StatusLine() const;

private:
    int m_scode;
    QList<QPair<QByteArray, QByteArray>> m_values;
};

// Processing types 1 (data send) and 2 (data receive) are the data modes; every
// other type works on the cash book and masters.
bool IsDataMode(int syoriType);

// 1720: the data modes send the communication ID, with sTRKubn "10" in the
// federation editions (1, 2); the other modes the cash-book ID with sTRKubn "2".
TRelayRequest FolderListRequest(const QString& serial, int syoriType, int edition, const TACCINF& acc);
// 1750 with the given ID and folder number ("01"-"10").
TRelayRequest DeleteFolderRequest(const QString& serial, const QString& id, const QString& folderNo);
// 1820 (data send: communication ID, entry text, password) or, for the other
// modes, 1810 (cash-book ID, trade name, cash-book password).
TRelayRequest SendCompletedRequest(const QString& serial, int syoriType, const TACCINF& acc, const QString& folderNo,
                                   int versionMajor, int versionMinor);
// 1830 with the communication ID.
TRelayRequest ReceiveCompletedRequest(const QString& serial, const QString& id, const QString& folderNo);

// fSg: CP932, made safe with fnFixMbcsString, Base64, then EscapeQueryValue.
QByteArray RelayNameValue(const QString& name);
// fKis, fKie: "yyyymmdd" followed by "0000".
QByteArray RelayDateValue(const QDate& date);
// fYobi: "%2.2d%2.2d" of the data-version numbers.
QByteArray RelayVersionValue(int major, int minor);
