/*
 * Finds or makes a private folder for a transfer's files below the temporary folder, and removes
 * those files by name.
 */
#include "exchange/datatusin/TransferWorkFolder.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include "core/TSystemDef.h"

QString TransferWorkFolder(const QString& name)
{
    const TSystemDef& def = SystemDef();
    const QString base = def.WINTEMPDIR.isEmpty() ? def.TEMPDIR : def.WINTEMPDIR;
    if (base.isEmpty())
        return {};
    const QString path = QDir(base).filePath(name);
    const QByteArray p = QFile::encodeName(path);
    struct stat st{};
    // lstat does not follow links, so a link fails the S_ISDIR test below and gives an empty path.
    if (::lstat(p.constData(), &st) != 0) {
        if (::mkdir(p.constData(), 0700) != 0 || ::lstat(p.constData(), &st) != 0)
            return {};
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || ::chmod(p.constData(), 0700) != 0)
        return {};
    return path;
}

void DeleteWorkFiles(const QString& folder, const QString& backupFileName)
{
    const QDir dir(folder);
    // Only these three names go; the folder stays.
    for (const QString& f : {QStringLiteral("qxacc.lzh"), QStringLiteral("qxacc.wen"), backupFileName})
        QFile::remove(dir.filePath(f));
}
