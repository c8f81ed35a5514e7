/*
 * Checks lengths first, because CRYPTO_memcmp reads one length from both buffers.
 */
#include "core/SameSecret.h"

#include <openssl/crypto.h>

bool SameSecret(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}
