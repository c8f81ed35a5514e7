#pragma once
// The folder of the cloud send's files (below the environment's temp folder): the plain SQL
// dump of the company's data and its zip. A cloud send holds the folder locked (flock) for as
// long as it runs, so that files a killed send left are told from a running send's: the next
// one to come (the data-communication module when it opens, or the next cloud send) removes
// them. Nothing is removed from a folder that is not this account's own, nor where the file
// system gives no locks (nothing there tells a dead send from a live one).

#include <QString>

class CloudDumpFolder
{
public:
    CloudDumpFolder() = default;
    ~CloudDumpFolder();
    CloudDumpFolder(const CloudDumpFolder&) = delete;
    CloudDumpFolder& operator=(const CloudDumpFolder&) = delete;

    static QString Path();
    // Makes the folder owner-only (when missing), removes a dead send's files and holds it
    // for this send; false when it cannot be made, is not this account's own, or another
    // send holds it.
    bool Hold();
    bool Held() const { return m_fd >= 0; }
    // Removes what a dead send left; nothing while a send holds the folder.
    static void RemoveLeftovers();

private:
    int m_fd = -1;
};
