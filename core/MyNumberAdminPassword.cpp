/*
 * Lets an operation on personal numbers go ahead only after the operator's right and then a typed
 * password have been checked.
 */
#include "core/MyNumberAdminPassword.h"

#include "core/SjisText.h"
#include "core/TMyNumberPassword.h"
#include "core/TSystemDef.h"

TMyNumberPasswordFormFn MyNumberPasswordForm;

bool fnInputMyNumberAdminPassword(const TMyNumberPassword& expected)
{
    // Only an administrator may let personal numbers leave the data set.
    if (!SystemDef().MYNUMBER_ADM || expected.IsEmpty() || !MyNumberPasswordForm)
        return false;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // Fresh for each try, so a wrong entry is not handed to the next showing.
        QString entry;
        if (!MyNumberPasswordForm(attempt, entry))
            return false;
        if (expected.Matches(fnAllTrim(entry)))
            return true;
    }
    return false;
}
