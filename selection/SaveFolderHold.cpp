#include "selection/SaveFolderHold.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FbErrorLog.h"
#include "platform/text/TempFileName.h"
#include "ui/dialogs/WaitModality.h"

SaveFolderHold::SaveFolderHold(const QString& folder)
{
    m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0)
        return; // the save's own writes then fail and are told
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        removeEndedWork(folder);
    // Shared from here on: saves into one folder run side by side.
    if (const int err = holdShared(); err != 0)
        WriteErrorLog(QStringLiteral("TDataSentakuBox.DataHozon"),
                      (err == EWOULDBLOCK
                           ? QStringLiteral("保存先のフォルダを他の保存処理が使用中のまま応答しないため、確保せずに保存します。 %1")
                           : QStringLiteral("保存先のフォルダを確保できないため、確保せずに保存します。 %1 ")
                                 + QString::fromLocal8Bit(std::strerror(err)))
                          .arg(folder));
}

int SaveFolderHold::holdShared()
{
    // Another save's clean-up holds the folder alone for a few removals; one that was stopped
    // there holds it for as long as it is stopped. So the wait, which keeps the window
    // answering, ends at a bound, and the save goes on without the hold: the worst a resumed
    // clean-up can do is take this save's work file, and the save then fails and says so.
    constexpr int kBoundMs = 2000;
    constexpr int kRetryMs = 20;
    QElapsedTimer waited;
    waited.start();
    std::optional<WaitModality> modality; // a press meanwhile starts nothing beside the save
    while (::flock(m_fd, LOCK_SH | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return errno;
        if (waited.hasExpired(kBoundMs))
            return EWOULDBLOCK;
        if (!modality)
            modality.emplace();
        QEventLoop loop;
        QTimer::singleShot(kRetryMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return 0;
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
