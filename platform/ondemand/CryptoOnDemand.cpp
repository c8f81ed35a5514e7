// The functions of OpenSSL's libcrypto and libssl the program calls, each loading its
// library at the first call: ciphers, key derivation and certificate stores serve the
// archive, exchange and password roads, never the start. Without the library, each gives
// OpenSSL's own failure value, so the road refuses as when OpenSSL fails.

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <string.h>

#include "platform/ondemand/OnDemandLibrary.h"

namespace {

OnDemandLibrary& cryptoLibrary()
{
    static OnDemandLibrary library(QX_CRYPTO_SONAME);
    return library;
}

OnDemandLibrary& sslLibrary()
{
    static OnDemandLibrary library(QX_SSL_SONAME);
    return library;
}

} // namespace

// Wiping a secret needs no library: a destructor that wipes would otherwise load libcrypto
// on a road that never used it.
void OPENSSL_cleanse(void* ptr, size_t len)
{
    ::explicit_bzero(ptr, len);
}

// Unequal when the comparison cannot be made.
int CRYPTO_memcmp(const void* a, const void* b, size_t len)
{
    QX_ON_DEMAND_REAL(cryptoLibrary(), CRYPTO_memcmp);
    return real ? real(a, b, len) : 1;
}

int RAND_bytes(unsigned char* buffer, int count)
{
    QX_ON_DEMAND_REAL(cryptoLibrary(), RAND_bytes);
    return real ? real(buffer, count) : 0;
}

const EVP_MD* EVP_sha256()
{
    QX_ON_DEMAND_REAL(cryptoLibrary(), EVP_sha256);
    return real ? real() : nullptr;
}

const EVP_CIPHER* EVP_aes_256_gcm()
{
    QX_ON_DEMAND_REAL(cryptoLibrary(), EVP_aes_256_gcm);
    return real ? real() : nullptr;
}

int EVP_Digest(const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type, ENGINE* impl)
{
    QX_ON_DEMAND_REAL(cryptoLibrary(), EVP_Digest);
    return real ? real(data, count, md, size, type, impl) : 0;
}

int PKCS5_PBKDF2_HMAC(const char* pass, int passLength, const unsigned char* salt, int saltLength, int iterations,
                      const EVP_MD* digest, int keyLength, unsigned char* out)
{
    QX_ON_DEMAND_REAL(cryptoLibrary(), PKCS5_PBKDF2_HMAC);
    return real ? real(pass, passLength, salt, saltLength, iterations, digest, keyLength, out) : 0;
}

EVP_CIPHER_CTX* EVP_CIPHER_CTX_new()
{
    QX_ON_DEMAND_REAL(cryptoLibrary(), EVP_CIPHER_CTX_new);
    return real ? real() : nullptr;
}

void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX* context)
{
    QX_ON_DEMAND_REAL(cryptoLibrary(), EVP_CIPHER_CTX_free);
    if (real)
        real(context);
}

int EVP_CIPHER_CTX_ctrl(EVP_CIPHER_CTX* context, int type, int arg, void* ptr)
{
    QX_ON_DEMAND_REAL(cryptoLibrary(), EVP_CIPHER_CTX_ctrl);
    return real ? real(context, type, arg, ptr) : 0;
}

int EVP_CipherInit_ex(EVP_CIPHER_CTX* context, const EVP_CIPHER* cipher, ENGINE* impl, const unsigned char* key,
                      const unsigned char* iv, int encrypt)
{
    QX_ON_DEMAND_REAL(cryptoLibrary(), EVP_CipherInit_ex);
    return real ? real(context, cipher, impl, key, iv, encrypt) : 0;
}

int EVP_CipherUpdate(EVP_CIPHER_CTX* context, unsigned char* out, int* outLength, const unsigned char* in, int inLength)
{
    QX_ON_DEMAND_REAL(cryptoLibrary(), EVP_CipherUpdate);
    return real ? real(context, out, outLength, in, inLength) : 0;
}

int EVP_CipherFinal_ex(EVP_CIPHER_CTX* context, unsigned char* out, int* outLength)
{
    QX_ON_DEMAND_REAL(cryptoLibrary(), EVP_CipherFinal_ex);
    return real ? real(context, out, outLength) : 0;
}

int X509_STORE_load_file(X509_STORE* store, const char* file)
{
    QX_ON_DEMAND_REAL(cryptoLibrary(), X509_STORE_load_file);
    return real ? real(store, file) : 0;
}

X509_STORE* SSL_CTX_get_cert_store(const SSL_CTX* context)
{
    QX_ON_DEMAND_REAL(sslLibrary(), SSL_CTX_get_cert_store);
    return real ? real(context) : nullptr;
}
