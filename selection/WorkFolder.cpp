#include "selection/WorkFolder.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/TSystemDef.h"
#include "platform/text/TempFileName.h"

namespace {

const char kPrefix[] = "qxwork-";

// The name pattern of a new work folder. Whatever road makes one first removes the folders
// of gone runs, so what killed runs leave never piles up.
QString workTemplate()
{
    WorkFolder::RemoveEnded();
    const QString temp = SystemDef().TEMPDIR;
    fnForceDirectories(temp);
    return JoinPath(temp, QLatin1String(kPrefix) + QStringLiteral("XXXXXX"));
}

int openFolderAt(int parentFd, const char* name)
{
    return ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

enum class Writer { Gone, Alive, Unknown };

// Whether the run of the work folder open as dirFd lives: its held file is removed when
// nobody holds it.
Writer writerOf(int dirFd)
{
    bool held = false, alive = false;
    ForEachNameAt(dirFd, [&](const char* name) {
        if (!IsTempFileName(name))
            return;
        held = true;
        RemoveIfWriterGone(dirFd, name);
        struct stat st {};
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            alive = true;
    });
    return !held ? Writer::Unknown : alive ? Writer::Alive : Writer::Gone;
}

} // namespace

WorkFolder::WorkFolder()
    : m_dir(workTemplate())
{
    if (!m_dir.isValid())
        return;
    const int dirFd = ::open(QFile::encodeName(m_dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return;
    std::string name;
    m_hold = MakeLockedTempFileAt(dirFd, name);
    ::close(dirFd);
}

WorkFolder::~WorkFolder()
{
    if (m_hold >= 0)
        ::close(m_hold);
}

void WorkFolder::RemoveEnded()
{
    const QString temp = SystemDef().TEMPDIR;
    const int tempFd = ::open(QFile::encodeName(temp).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tempFd < 0)
        return;
    ForEachNameAt(tempFd, [&](const char* name) {
        struct stat st {};
        if (std::string(name).rfind(kPrefix, 0) != 0 || ::fstatat(tempFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            return;
        const int dirFd = openFolderAt(tempFd, name);
        if (dirFd < 0)
            return;
        const Writer writer = writerOf(dirFd);
        ::close(dirFd);
        const QString folder = JoinPath(temp, QFile::decodeName(name));
        if (writer == Writer::Gone)
            // gate: a gone run's work folder
            QDir(folder).removeRecursively();
        else if (writer == Writer::Unknown)
            WriteErrorLog(QStringLiteral("WorkFolder.RemoveEnded"),
                          QStringLiteral("持ち主の処理を確認できない作業フォルダを残しました: %1").arg(folder));
    });
    ::close(tempFd);
}
