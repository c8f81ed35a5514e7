/*
 * Builds the relay's request lines. Each factory function picks a code and adds its key-value
 * pairs, which Line joins in the order they were added. TRelayClient calls IsSafe before it
 * connects, and uses StatusLine to know how far into the reply the status stands.
 */
#include "exchange/relay/TRelayRequest.h"

#include "core/SjisText.h"
#include "core/TACCINF.h"
#include "exchange/relay/EscapeQueryValue.h"
#include "exchange/relay/TxPzConv.h"
#include "platform/text/Cp932.h"

namespace {
enum : int { kFolderList = 1720, kDeleteFolder = 1750, kCashBookSent = 1810, kDataSent = 1820, kDataReceived = 1830 };
}

TRelayRequest::TRelayRequest(int scode)
    : m_scode(scode)
{
}

TRelayRequest& TRelayRequest::Add(const char* key, const QByteArray& value)
{
    m_values.append({QByteArray(key), value});
    return *this;
}

TRelayRequest& TRelayRequest::Add(const char* key, const QString& value)
{
    // Converts here, so IsSafe later checks the very bytes that Line sends.
    return Add(key, Cp932::FromUnicode(value));
}

QByteArray TRelayRequest::Line() const
{
    QByteArray line = "GET /request.php?Scode=" + QByteArray::number(m_scode);
    for (const auto& [key, value] : m_values)
        line += '&' + key + '=' + value;
    return line + " HTTP/1.0";
}

bool TRelayRequest::IsSafe() const
{
    for (const auto& kv : m_values)
        for (const char c : kv.second)
            if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
                return false;
    return true;
}

int TRelayRequest::StatusLine() const
{
    return m_scode == kCashBookSent || m_scode == kDataSent || m_scode == kDataReceived ? 6 : 5;
}

bool IsDataMode(int syoriType)
{
    return syoriType == 1 || syoriType == 2;
}

TRelayRequest FolderListRequest(const QString& serial, int syoriType, int edition, const TACCINF& acc)
{
    TRelayRequest r(kFolderList);
    r.Add("sSno", serial);
    if (IsDataMode(syoriType)) {
        r.Add("sFName", acc.WEB_HOLDER);
        // In the data modes, other editions send no sTRKubn at all.
        if (edition == 1 || edition == 2)
            r.Add("sTRKubn", QByteArray("10"));
    } else {
        r.Add("sFName", acc.TUSIN_HOLDER[1]);
        r.Add("sTRKubn", QByteArray("2"));
    }
    return r;
}

TRelayRequest DeleteFolderRequest(const QString& serial, const QString& id, const QString& folderNo)
{
    TRelayRequest r(kDeleteFolder);
    r.Add("sSno", serial).Add("sFName", id).Add("fSname", folderNo);
    return r;
}

TRelayRequest SendCompletedRequest(const QString& serial, int syoriType, const TACCINF& acc, const QString& folderNo,
                                   int versionMajor, int versionMinor)
{
    // This one flag picks the code, ID, name and password together, so they stay a matching set.
    const bool data = IsDataMode(syoriType);
    TRelayRequest r(data ? kDataSent : kCashBookSent);
    r.Add("sSno", serial)
        .Add("sFName", data ? acc.WEB_HOLDER : acc.TUSIN_HOLDER[1])
        .Add("fSname", folderNo)
        .Add("fSg", RelayNameValue(data ? acc.ENTTEXT : acc.SHOUGOU))
        .Add("fNe", QByteArray::number(acc.NENDO))
        .Add("fKis", RelayDateValue(acc.KISHU))
        .Add("fKie", RelayDateValue(acc.KIMATU))
        .Add("fPa", data ? acc.PASWORD : acc.TUSIN_PASWORD[1])
        .Add("fYobi", RelayVersionValue(versionMajor, versionMinor));
    return r;
}

TRelayRequest ReceiveCompletedRequest(const QString& serial, const QString& id, const QString& folderNo)
{
    TRelayRequest r(kDataReceived);
    r.Add("sSno", serial).Add("sFName", id).Add("fSname", folderNo);
    return r;
}

QByteArray RelayNameValue(const QString& name)
{
    // The repair works on CP932 bytes, so it follows the conversion; escaping comes last because
    // Base64 can hold "+", "/" and "=".
    return EscapeQueryValue(TxPzConv().EncodeBase64(fnFixMbcsString(Cp932::FromUnicode(name))));
}

QByteArray RelayDateValue(const QDate& date)
{
    // 31 March 2024 gives "202403310000"; an invalid date gives just "0000".
    return date.toString(QStringLiteral("yyyyMMdd")).toLatin1() + "0000";
}

QByteArray RelayVersionValue(int major, int minor)
{
    // Version 3.12 gives "0312"; a number above 99 is not cut and makes the value longer.
    return QByteArray::number(major).rightJustified(2, '0') + QByteArray::number(minor).rightJustified(2, '0');
}
