#include "exchange/TRelayFolderRec.h"

#include <openssl/crypto.h>

bool SameDataPassword(const QString& folderPassword, const QString& password)
{
    const QByteArray a = folderPassword.toUtf8();
    const QByteArray b = password.toUtf8();
    // The lengths may differ in time; the contents never do.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}
