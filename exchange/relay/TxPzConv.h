#pragma once
// Base64 of Shift_JIS text for the relay-server protocol: the name sent as fSg
// and the folder names of the folder list. Works on the text's CP932 bytes.
// Carries: TxPzConv (EncodeBase64, DecodeBase64, EncodeChar, DecodeChar).
//
// Decoding is lenient in the one way the relay peers rely on: every character
// takes a place in its group of four, one outside the alphabet ("=", blanks and
// line breaks included) counting as six zero bits; a zero second or third byte
// of a group is dropped; an incomplete last group is ignored. Nothing is
// reported as an error.

#include <QByteArray>
#include <QObject>

class TxPzConv : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TJisByteCodeType JisByteCodeType MEMBER m_jisByteCodeType)
    Q_PROPERTY(TJisKanaConvType JisKanaConvType MEMBER m_jisKanaConvType)

public:
    // Kept with the component; neither changes a conversion.
    enum TJisByteCodeType : quint8 { btAscii, btRoman };
    Q_ENUM(TJisByteCodeType)
    enum TJisKanaConvType : quint8 { ktNone, ktZenWithDaku, ktZenSepaDaku };
    Q_ENUM(TJisKanaConvType)

    explicit TxPzConv(QObject* owner = nullptr);

    // The padded Base64 of RFC 4648, without line breaks.
    QByteArray EncodeBase64(const QByteArray& text) const;
    QByteArray DecodeBase64(const QByteArray& text) const;
    // The alphabet character of a six-bit value; "=" above 63.
    char EncodeChar(quint8 value) const;
    // The value of an alphabet character; 64 for any other character, "=" included.
    quint8 DecodeChar(char c) const;

    TJisByteCodeType JisByteCodeType() const { return m_jisByteCodeType; }
    TJisKanaConvType JisKanaConvType() const { return m_jisKanaConvType; }

private:
    TJisByteCodeType m_jisByteCodeType = btAscii;
    TJisKanaConvType m_jisKanaConvType = ktZenWithDaku;
};
