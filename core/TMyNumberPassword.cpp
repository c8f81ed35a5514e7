/*
 * Turns a password into the KEY and VALUE entries and checks a typed one against them. Hashed
 * derives a hash from a fresh salt and records scheme, iteration count and salt in KEY; Matches
 * reads these back and repeats the derivation, or compares digests when the entry is plain. A
 * failed OpenSSL call yields an empty result, which never matches.
 */
#include "core/TMyNumberPassword.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "core/SameSecret.h"

namespace {

const QString kScheme = QStringLiteral("PBKDF2-SHA256");
constexpr int kIterations = 200000;
constexpr int kMaxIterations = 10000000; // a damaged entry must not hold the prompt for long
constexpr int kSaltSize = 16;
constexpr int kHashSize = 32;

QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray text = password.toUtf8();
    QByteArray hash(kHashSize, '\0');
    if (PKCS5_PBKDF2_HMAC(text.constData(), int(text.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), kHashSize,
                          reinterpret_cast<unsigned char*>(hash.data()))
        != 1)
        return {};
    return hash;
}

// Equal lengths compared without an early exit; a plain entry is first brought to one
// length by a digest, so neither its length nor its content leaks through the time taken.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    // The first argument is the computed side. It is empty after a failed derivation or digest and
    // must be refused here, or it could equal an empty stored value.
    return !a.isEmpty() && SameSecret(a, b);
}

QByteArray digest(const QString& text)
{
    QByteArray out(EVP_MAX_MD_SIZE, '\0');
    unsigned int size = 0;
    const QByteArray bytes = text.toUtf8();
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), reinterpret_cast<unsigned char*>(out.data()), &size,
                   EVP_sha256(), nullptr)
        != 1)
        return {};
    out.resize(int(size));
    return out;
}

} // namespace

TMyNumberPassword TMyNumberPassword::Hashed(const QString& password)
{
    QByteArray salt(kSaltSize, '\0');
    // On failure both entries stay empty, which IsEmpty reads as no password set, so a caller has
    // to check the result before storing it.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltSize) != 1)
        return {};
    const QByteArray hash = derive(password, salt, kIterations);
    if (hash.isEmpty())
        return {};
    return {kScheme + QLatin1Char('$') + QString::number(kIterations) + QLatin1Char('$')
                + QString::fromLatin1(salt.toBase64()),
            QString::fromLatin1(hash.toBase64())};
}

bool TMyNumberPassword::IsPlain() const
{
    return KEY.isEmpty() && !VALUE.isEmpty();
}

bool TMyNumberPassword::Matches(const QString& entry) const
{
    if (IsEmpty())
        return false;
    if (IsPlain())
        return sameBytes(digest(entry), digest(VALUE));
    // Base64 has no '$', so a KEY from Hashed splits into exactly three parts: "PBKDF2-SHA256",
    // "200000" and 24 characters for the 16-byte salt. The count is taken from the entry, so
    // entries made with another kIterations still match.
    const QStringList parts = KEY.split(QLatin1Char('$'));
    bool numeric = false;
    const int iterations = parts.size() == 3 ? parts[1].toInt(&numeric) : 0;
    if (parts.size() != 3 || parts[0] != kScheme || !numeric || iterations <= 0
        || iterations > kMaxIterations)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    return !salt.isEmpty() && sameBytes(derive(entry, salt, iterations), QByteArray::fromBase64(VALUE.toLatin1()));
}
