/*
 * Fetches the relay's folder list and turns its lines into ten folder records plus the FTP host
 * and password. CheckServer sends the request through a client, sorts out cancel, connection and
 * status failures, then reads on from the line after the status: three header lines, then nine
 * lines for each folder in readGroups. The records are filled in a copy that replaces Folders only
 * after the last line has been read, so a failed call leaves the old list whole.
 */
#include "exchange/relay/TRelayFolderList.h"

#include <QDateTime>

#include "core/DateText.h"
#include "core/MessageHook.h"
#include "core/TSystemDef.h"
#include "exchange/relay/TRelayClient.h"
#include "exchange/relay/TRelayRequest.h"
#include "exchange/relay/TxPzConv.h"
#include "platform/text/Cp932.h"

namespace RelayMessages {
const QString CannotConnect = QStringLiteral("　\r\nサーバーに接続出来ません。\r\n ");
const QString CheckCommunicationId = QStringLiteral("　\r\nサーバーに接続出来ません、通信IDを確認して下さい。\r\n ");
QString ServerError(const QByteArray& code)
{
    return QStringLiteral("　\r\nサーバーエラー(") + QString::fromLatin1(code) + QStringLiteral(")\r\n ");
}
} // namespace RelayMessages

namespace {

// Thrown by display for a date it cannot parse and caught in readGroups, where it fails the whole
// list.
struct EConversion
{
};

// "yyyy-mm-dd hh:nn..." (any separators) as "yyyy/mm/dd hh:nn".
QString reshape(const QByteArray& raw)
{
    const QString s = QString::fromLatin1(raw);
    // Picks by position, so "2024-03-05 14:07:09" becomes "2024/03/05 14:07"; a short text leaves
    // gaps between the separators.
    return s.mid(0, 4) + QLatin1Char('/') + s.mid(5, 2) + QLatin1Char('/') + s.mid(8, 2) + QLatin1Char(' ')
        + s.mid(11, 5);
}

// The reshaped text itself, or in era form "yy/mm/dd" (with the time when asked).
QString display(const QString& reshaped, bool withTime)
{
    // This path does not check the date, so a malformed one fails the list only in era form.
    if (SystemDef().WarekiDisplay == 0)
        return reshaped;
    const QDateTime t = QDateTime::fromString(reshaped, QStringLiteral("yyyy/MM/dd HH:mm"));
    if (!t.isValid())
        throw EConversion();
    const QString date = fnFormatWareki(QStringLiteral("yy/mm/dd"), 2, t.date());
    return withTime ? date + QLatin1Char(' ') + reshaped.mid(11, 5) : date;
}

// True for an empty name or one of blanks and control characters; a full-width space (U+3000)
// counts as content.
bool isBlankName(const QString& name)
{
    for (const QChar c : name)
        if (c.unicode() > 0x20)
            return false;
    return true;
}

} // namespace

int TRelayFolderList::CheckServer(const TRelaySettings& settings, int syoriType, int edition, const TACCINF& acc)
{
    TRelayClient client(settings);
    return CheckServer(client, syoriType, edition, acc);
}

int TRelayFolderList::CheckServer(TRelayClient& client, int syoriType, int edition, const TACCINF& acc)
{
    const TRelayOutcome outcome = client.Request(FolderListRequest(client.Settings().Serial, syoriType, edition, acc));
    if (outcome == TRelayOutcome::Cancelled)
        return 0; // the operator's own stop: the caller tells it
    if (outcome != TRelayOutcome::Ok) {
        ShowMessageBox(RelayMessages::CannotConnect, TMsgDlgType::mtError);
        return 0;
    }
    if (client.Status() == "920") {
        ShowMessageBox(RelayMessages::CheckCommunicationId, TMsgDlgType::mtError);
        return 0;
    }
    // A status line that is too short gives a shortened or empty code, which also ends here.
    if (client.Status() != "000") {
        ShowMessageBox(RelayMessages::ServerError(client.Status()), TMsgDlgType::mtError);
        return 0;
    }
    QByteArray host, password, skipped;
    // Starts from the current records, not empty ones, because readGroups leaves most fields of an
    // unnamed folder untouched.
    std::array<TRelayFolderRec, 10> folders = Folders;
    if (!client.ReadLine(host) || !client.ReadLine(password) || !client.ReadLine(skipped)
        || !readGroups(client, folders)) {
        ShowMessageBox(RelayMessages::CannotConnect, TMsgDlgType::mtError);
        return 0;
    }
    Folders = folders;
    FtpHost = QString::fromLatin1(host.mid(7));
    FtpPassword = QString::fromLatin1(password.mid(7));
    return 1;
}

// Each folder's nine lines come in a fixed order, and each value starts after a label of fixed
// width; a line shorter than its label gives an empty value.
bool TRelayFolderList::readGroups(TRelayClient& client, std::array<TRelayFolderRec, 10>& folders)
{
    const TxPzConv conv;
    try {
        for (TRelayFolderRec& f : folders) {
            QByteArray l[9];
            for (QByteArray& line : l)
                if (!client.ReadLine(line))
                    return false;
            f.FolderNo = QString::fromLatin1(l[0].mid(13));
            f.DataName = Cp932::ToUnicode(conv.DecodeBase64(l[1].mid(10)));
            if (isBlankName(f.DataName))
                continue; // the other fields stay as they were
            f.TermNo = QString::fromLatin1(l[2].mid(10));
            f.PeriodStart = reshape(l[3].mid(11));
            f.PeriodStartText = display(f.PeriodStart, false);
            f.PeriodEnd = reshape(l[4].mid(11));
            f.PeriodEndText = display(f.PeriodEnd, false);
            f.SentAt = reshape(l[5].mid(10));
            f.SentText = display(f.SentAt, true);
            f.DataPassword = QString::fromLatin1(l[6].mid(10));
            f.VersionCode = QString::fromLatin1(l[7].mid(12));
            // Raw texts compare as plain strings: only a receive after the send counts.
            if (l[5].mid(10) < l[8].mid(10)) {
                f.ReceivedAt = reshape(l[8].mid(10));
                // Year 0000 is no valid QDate, so it becomes "-" before display could throw on it
                // in era form.
                f.ReceivedText = f.ReceivedAt.startsWith(QLatin1String("0000")) ? QStringLiteral("-")
                                                                                  : display(f.ReceivedAt, true);
            } else {
                f.ReceivedText = QStringLiteral("-");
            }
        }
    } catch (const EConversion&) {
        return false;
    }
    return true;
}
