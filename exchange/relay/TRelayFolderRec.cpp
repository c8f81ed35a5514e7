/*
 * Turns both passwords into UTF-8 bytes for SameSecret to compare.
 */
#include "exchange/relay/TRelayFolderRec.h"

#include "core/SameSecret.h"

bool SameDataPassword(const QString& folderPassword, const QString& password)
{
    return SameSecret(folderPassword.toUtf8(), password.toUtf8());
}
