#pragma once
// The relay folder list of the data-communication module: ten folders, the FTP
// host and the FTP password, replaced by each successful folder-list request.
// Carries: TRelayFolderList (CheckServer), RelayMessages.

#include <QString>

#include <array>

#include "exchange/relay/TRelayFolderRec.h"
#include "exchange/relay/TRelaySettings.h"

struct TACCINF;
class TRelayClient;

namespace RelayMessages {
// Connection failures of the folder list and the delete requests.
extern const QString CannotConnect;
// Status 920 of the folder list.
extern const QString CheckCommunicationId;
// Any other status: "　\r\nサーバーエラー(" code ")\r\n ".
QString ServerError(const QByteArray& code);
} // namespace RelayMessages

class TRelayFolderList
{
public:
    std::array<TRelayFolderRec, 10> Folders;
    QString FtpHost;
    QString FtpPassword;

    // Asks for the folder list (request 1720) through `client` and reads it. 1 when read; 0
    // after the failure's error box, or without a box when the client was cancelled, the
    // entries keeping their contents.
    int CheckServer(TRelayClient& client, int syoriType, int edition, const TACCINF& acc);
    // The same on a client of its own, which nothing cancels.
    int CheckServer(const TRelaySettings& settings, int syoriType, int edition, const TACCINF& acc);

private:
    bool readGroups(TRelayClient& client, std::array<TRelayFolderRec, 10>& folders);
};
