#pragma once
// The folder of the cloud send's files (below the environment's temp folder): the plain SQL
// dump of the company's data and its zip. Each account has a folder of its own there, made
// owner-only, so that one operator's send never stands in another's way; it goes when the send
// ends. A cloud send holds the folder locked (flock) for as long as it runs, so that files a
// killed send left are told from a running send's: the next one of the account to come (the
// data-communication module when it opens, or the next cloud send) removes them. Nothing is
// removed from a folder that is not this account's own, nor where the file system gives no
// locks (nothing there tells a dead send from a live one).

#include <QString>

class CloudDumpFolder
{
public:
    enum class HoldResult { Held, Busy, Unusable };

    CloudDumpFolder() = default;
    // Removes the folder of a send it held, with what is left in it.
    ~CloudDumpFolder();
    CloudDumpFolder(const CloudDumpFolder&) = delete;
    CloudDumpFolder& operator=(const CloudDumpFolder&) = delete;

    // This account's folder below the given temp folder, and below the environment's.
    static QString PathIn(const QString& tempFolder);
    static QString Path();
    // Makes the folder owner-only (when missing), removes a dead send's files and holds it for
    // this send. Busy: another send of this account holds it. Unusable: it cannot be made, or
    // the name is taken by something that is not this account's own folder.
    HoldResult Hold();
    bool Held() const { return m_fd >= 0; }
    // Removes what a dead send left; nothing while a send holds the folder.
    static void RemoveLeftovers();

private:
    int m_fd = -1;
};
