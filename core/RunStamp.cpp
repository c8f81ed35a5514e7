/*
 * Converts process identities to text marks and back; unparsable text counts as not ended.
 */
#include "core/RunStamp.h"

#include "platform/text/ProcessIdentity.h"

QString ThisRunStamp()
{
    return ProcessIdentity::This().Text();
}

bool RunStampEnded(const QString& stamp)
{
    ProcessIdentity process;
    return ProcessIdentity::FromText(stamp, process) && process.IsGone();
}
