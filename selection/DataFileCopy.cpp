/*
 * Only mode 0 copies locally; every other value is passed on to dm().FCopy.
 */
#include "selection/DataFileCopy.h"

#include "core/FileUtils.h"
#include "core/TDM.h"

bool CopyDataFile(const QString& source, const QString& target, int mode)
{
    if (mode == 0)
        return fnCopyFile(source, target);
    return dm().FCopy(source, target, mode);
}
