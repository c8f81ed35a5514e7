#include "core/DataFolderReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/FolderUtils.h"

namespace {

QString stagingTemplate(const QString& target)
{
    const QFileInfo info(fnExcludeBackslash(target));
    QDir().mkpath(info.path());
    return JoinPath(info.path(), QStringLiteral(".%1-new-XXXXXX").arg(info.fileName()));
}

} // namespace

DataFolderReplace::DataFolderReplace(const QString& target)
    : m_target(fnExcludeBackslash(target))
    , m_staging(stagingTemplate(target))
{
}

bool DataFolderReplace::Commit()
{
    if (!m_staging.isValid())
        return false;
    QDir parent = QFileInfo(m_target).dir();
    QString aside;
    // The new folder gets the old one's permissions (a new one a data folder's usual ones),
    // not the staging folder's private mode.
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    if (QFileInfo::exists(m_target)) {
        permissions = QFileInfo(m_target).permissions();
        // A free name beside the target for the old content.
        QTemporaryDir reserve(JoinPath(parent.path(), QStringLiteral(".%1-old-XXXXXX").arg(QFileInfo(m_target).fileName())));
        if (!reserve.isValid())
            return false;
        aside = reserve.path();
        reserve.setAutoRemove(false);
        if (!QDir().rmdir(aside) || !parent.rename(m_target, aside))
            return false;
    }
    if (!parent.rename(m_staging.path(), m_target)) {
        if (!aside.isEmpty())
            parent.rename(aside, m_target);
        return false;
    }
    m_staging.setAutoRemove(false);
    QFile::setPermissions(m_target, permissions);
    if (!aside.isEmpty())
        fnRemoveDirectory(aside, false, false);
    return true;
}
