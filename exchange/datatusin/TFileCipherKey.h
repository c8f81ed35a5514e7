#pragma once
// The key of one file-cipher call: the installation's fixed six-character
// prefix followed by a communication password, as the transfers build it, in
// CP932 bytes. The prefix is the application-information value FileKeyPrefix;
// the settings ini's EXCHANGE/FileKeyPrefix overrides it. The key's bytes are
// cleansed when it goes; neither prefix nor key reaches a message or a log.

#include <QByteArray>
#include <QString>

#include <stdexcept>

// The prefix setting is not six ASCII letters or digits. The transfer step that
// builds the key fails with its own message.
class EFileKeyPrefix : public std::runtime_error
{
public:
    EFileKeyPrefix();
};

class TFileCipherKey
{
public:
    // Throws EFileKeyPrefix.
    explicit TFileCipherKey(const QString& password);
    ~TFileCipherKey();
    TFileCipherKey(const TFileCipherKey&) = delete;
    TFileCipherKey& operator=(const TFileCipherKey&) = delete;

    const QByteArray& Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};
