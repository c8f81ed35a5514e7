/*
 * Compares versions part by part; the first difference decides.
 */
#include "dbupdate/TDbUpdateListRec.h"

bool TDbUpdateListRec::IsNewerThan(int major, int minor, int revision) const
{
    if (Major != major)
        return Major > major;
    if (Minor1 != minor)
        return Minor1 > minor;
    // An equal version gives false.
    return Minor2 > revision;
}
