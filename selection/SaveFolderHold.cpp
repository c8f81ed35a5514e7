#include "selection/SaveFolderHold.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FbErrorLog.h"
#include "platform/text/TempFileName.h"

SaveFolderHold::SaveFolderHold(const QString& folder)
{
    m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0)
        return; // the save's own writes then fail and are told
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        removeEndedWork(folder);
    // Shared from here on: saves into one folder run side by side. The conversion waits at most
    // for another save's clean-up, a few removals.
    ::flock(m_fd, LOCK_SH);
}

SaveFolderHold::~SaveFolderHold()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void SaveFolderHold::removeEndedWork(const QString& folder)
{
    const QString pattern = QString(WorkFilePattern()).replace(QStringLiteral("XXXXXX"), QStringLiteral("??????"));
    for (const QString& name : QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System)) {
        // Only this account's plain files: a link or another's file is not a save's work.
        struct stat st {};
        if (::fstatat(m_fd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !IsOwnPlainFile(st))
            continue;
        if (::unlinkat(m_fd, QFile::encodeName(name).constData(), 0) == 0)
            WriteErrorLog(QStringLiteral("TDataSentakuBox.DataHozon"),
                          QStringLiteral("中断された保存の作業ファイルを削除しました。 %1").arg(QDir(folder).filePath(name)));
    }
}
