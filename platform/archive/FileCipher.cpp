/*
 * Encrypts and decrypts whole files along one shared path: startCipher derives the key from the
 * salt in the header and readies a context, and pump streams the data through it into a
 * WriteTarget. EncryptFile fills the header first, since startCipher reads salt and nonce back out
 * of it, and appends the tag last. DecryptFile checks size, magic and version before the costly
 * key derivation, and the tag once the data has run through. In both, commit comes last and a
 * failed step returns before it.
 */
#include "platform/archive/FileCipher.h"

#include <cerrno>
#include <memory>
#include <vector>

#include <QFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/archive/WriteTarget.h"

namespace {

constexpr char kMagic[4] = {'Q', 'X', 'W', 'F'};
constexpr unsigned char kVersion = 1;
constexpr int kIterations = 600000; // of version 1
constexpr int kSaltSize = 16;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr int kKeySize = 32;
// 4 + 1 + 16 + 12 = 33 bytes, so an encrypted empty file takes 49 with its tag.
constexpr int kHeaderSize = int(sizeof kMagic) + 1 + kSaltSize + kNonceSize;
constexpr int kBlock = 64 * 1024;

struct CtxFree
{
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// The AES key of one file; cleansed when it goes.
class DerivedKey
{
public:
    bool Derive(const QByteArray& text, const unsigned char* salt)
    {
        return PKCS5_PBKDF2_HMAC(text.constData(), int(text.size()), salt, kSaltSize, kIterations, EVP_sha256(),
                                 kKeySize, m_key) == 1;
    }
    const unsigned char* Bytes() const { return m_key; }
    ~DerivedKey() { OPENSSL_cleanse(m_key, sizeof m_key); }

private:
    unsigned char m_key[kKeySize] = {};
};

// Starts the cipher and feeds the header as authenticated data.
Ctx startCipher(bool encrypt, const QByteArray& header, const QByteArray& keyText)
{
    // The salt starts at byte 5 and the nonce at byte 21, so `header` must already hold all
    // kHeaderSize bytes.
    const auto* salt = reinterpret_cast<const unsigned char*>(header.constData()) + sizeof kMagic + 1;
    const unsigned char* nonce = salt + kSaltSize;
    DerivedKey key;
    Ctx ctx(EVP_CIPHER_CTX_new());
    // The cipher is chosen first without a key, because the nonce length has to be set before key
    // and nonce go in.
    if (!ctx || !key.Derive(keyText, salt)
        || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1
        || EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.Bytes(), nonce, encrypt ? 1 : 0) != 1)
        return nullptr;
    int outLen = 0;
    // A null output buffer marks the input as authenticated data, which must go in before the
    // file's data.
    if (EVP_CipherUpdate(ctx.get(), nullptr, &outLen, reinterpret_cast<const unsigned char*>(header.constData()),
                         int(header.size())) != 1)
        return nullptr;
    return ctx;
}

// Runs `size` bytes of `in` through the cipher into `out`.
bool pump(EVP_CIPHER_CTX* ctx, QFile& in, qint64 size, WriteTarget& out)
{
    std::vector<unsigned char> inBuf(kBlock), outBuf(kBlock + 16);
    while (size > 0) {
        const qint64 want = std::min<qint64>(size, kBlock);
        // A short read fails, so a source that shrinks after its size was taken does not pass as
        // complete.
        if (in.read(reinterpret_cast<char*>(inBuf.data()), want) != want)
            return false;
        int outLen = 0;
        if (EVP_CipherUpdate(ctx, outBuf.data(), &outLen, inBuf.data(), int(want)) != 1
            || !out.write(reinterpret_cast<const char*>(outBuf.data()), outLen))
            return false;
        size -= want;
    }
    return true;
}

} // namespace

bool EncryptFile(const QString& source, const QString& target, const QByteArray& key, int* writeError)
{
    WriteTarget out(target, writeError);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray header(kHeaderSize, '\0');
    header.replace(0, int(sizeof kMagic), QByteArray(kMagic, int(sizeof kMagic)));
    header[int(sizeof kMagic)] = char(kVersion);
    // Salt and nonce lie side by side, so one call fills all 28 bytes.
    auto* random = reinterpret_cast<unsigned char*>(header.data()) + sizeof kMagic + 1;
    if (RAND_bytes(random, kSaltSize + kNonceSize) != 1)
        return false;

    Ctx ctx = startCipher(true, header, key);
    if (!ctx || !out.open() || !out.write(header) || !pump(ctx.get(), in, in.size(), out))
        return false;
    unsigned char tag[kTagSize];
    int outLen = 0;
    // GCM holds back no data, so Final puts nothing into `tag`; it completes the tag that the next
    // call fetches.
    if (EVP_CipherFinal_ex(ctx.get(), tag, &outLen) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) != 1
        || !out.write(reinterpret_cast<const char*>(tag), kTagSize))
        return false;
    return out.commit();
}

bool DecryptFile(const QString& source, const QString& target, const QByteArray& key, int* writeError)
{
    WriteTarget out(target, writeError);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // A 100-byte file holds 100 - 33 - 16 = 51 bytes of ciphertext; 49 bytes give 0, a valid empty
    // file, and fewer are refused.
    const qint64 dataSize = in.size() - kHeaderSize - kTagSize;
    if (dataSize < 0)
        return false;
    const QByteArray header = in.read(kHeaderSize);
    if (header.size() != kHeaderSize || !header.startsWith(QByteArray(kMagic, int(sizeof kMagic)))
        || static_cast<unsigned char>(header[int(sizeof kMagic)]) != kVersion)
        return false;

    Ctx ctx = startCipher(false, header, key);
    if (!ctx || !out.open() || !pump(ctx.get(), in, dataSize, out))
        return false;
    QByteArray tag = in.read(kTagSize);
    int outLen = 0;
    unsigned char rest[16];
    // The expected tag must be set before Final, which compares it and fails on a mismatch; until
    // then the bytes written are unverified.
    if (tag.size() != kTagSize
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1
        || EVP_CipherFinal_ex(ctx.get(), rest, &outLen) != 1)
        return false; // the temporary file goes with `out`
    return out.commit();
}
