#include "selection/WorkFolder.h"

#include "core/FolderUtils.h"
#include "core/TSystemDef.h"

namespace {

QString workTemplate()
{
    const QString temp = SystemDef().TEMPDIR;
    fnForceDirectories(temp);
    return JoinPath(temp, QStringLiteral("qxwork-XXXXXX"));
}

} // namespace

WorkFolder::WorkFolder()
    : m_dir(workTemplate())
{
}
