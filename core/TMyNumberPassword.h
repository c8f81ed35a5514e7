#pragma once
// The personal-number administration password of a data set as the data set keeps it: the
// typed settings "＃KEY" (the scheme, its work factor and the salt) and "＃VALUE" (the
// salted PBKDF2-SHA256 hash). A data set written by an older program may hold the password
// itself in "＃VALUE" with an empty "＃KEY"; such a plain entry is still accepted and is
// replaced by its hash when the data set's settings are next read.

#include <QString>

class TMyNumberPassword
{
public:
    TMyNumberPassword() = default;
    TMyNumberPassword(QString key, QString value) : KEY(std::move(key)), VALUE(std::move(value)) {}

    // The stored entries of a password: a fresh salt every time.
    static TMyNumberPassword Hashed(const QString& password);

    QString KEY;   // "＃KEY"
    QString VALUE; // "＃VALUE"

    // No password is set: nothing can match.
    bool IsEmpty() const { return VALUE.isEmpty(); }
    // The entries hold the password itself (an older data set).
    bool IsPlain() const;
    // Whether the entry is the password, compared in constant time; false when none is set
    // or the stored entries cannot be read.
    bool Matches(const QString& entry) const;
};
