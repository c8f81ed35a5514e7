#pragma once
// The file cipher of the relay transfers: EncryptFile and DecryptFile.
//
// AES-256-GCM, the key drawn from the caller's key text by PBKDF2-HMAC-SHA256
// with a random 16-byte salt per file, a random 12-byte nonce. File layout:
//   "QXWF" | version (1 byte) | salt (16) | nonce (12) | ciphertext | tag (16)
// The magic, version, salt and nonce are authenticated with the data. The
// iteration count belongs to the version and is never read from the file, so a
// received file cannot choose it. Data stream through in 64 KiB blocks.
//
// Both write the target through a temporary file renamed only at the end: a
// deciphered file appears only after its tag verified, and a failure (wrong key,
// changed or cut file, unreadable source, full disk) leaves no target and no
// temporary file. The key text never leaves this unit; the derived key is
// cleansed after use.

#include <QByteArray>
#include <QString>

// writeError, when given, receives the system error of a refused write of the target (ENOSPC
// for a full disk), or 0 when the failure lies in the source or the key: a full disk is never
// told as a bad file.
bool EncryptFile(const QString& source, const QString& target, const QByteArray& key, int* writeError = nullptr);
bool DecryptFile(const QString& source, const QString& target, const QByteArray& key, int* writeError = nullptr);
