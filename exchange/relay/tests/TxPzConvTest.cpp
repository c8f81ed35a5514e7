// Base64 as the relay peers read and write it, and the query escaping of fSg.

#include <gtest/gtest.h>

#include <QVariant>

#include "exchange/relay/EscapeQueryValue.h"
#include "exchange/relay/TxPzConv.h"

namespace {

struct Pair
{
    const char* name;
    QByteArray text;
    QByteArray base64;
};

const Pair kPairs[] = {
    {"empty", "", ""},
    {"a", "a", "YQ=="},
    {"ab", "ab", "YWI="},
    {"abc", "abc", "YWJj"},
    {"abcd", "abcd", "YWJjZA=="},
    {"foobar", "foobar", "Zm9vYmFy"},
    {"Shift_JIS 表計算", QByteArray::fromHex("955c8c768e5a"), "lVyMdo5a"},
    {"bytes giving + and /", QByteArray::fromHex("fbff"), "+/8="},
};

struct Decode
{
    const char* name;
    QByteArray base64;
    QByteArray text;
};

const Decode kDecodes[] = {
    {"incomplete group", "YQ", ""},
    {"zero first byte kept", "AAAA", QByteArray(1, '\0')},
    {"zero later bytes dropped", "AAAB", QByteArray::fromHex("0001")},
    {"tail after the last group ignored", "YWJjZA", "abc"},
    // " ZA=" is a group of its own: blank 0, Z 25, A 0, = 0 -> 0x01 0x90 0x00.
    {"blank shifts the rest", "YWJj ZA==", QByteArray::fromHex("61626301" "90")},
    // "\r\nZA" -> 0 0 25 0 -> 0x00 0x06 0x40; the last "==" is incomplete.
    {"line break shifts the rest", "YWJj\r\nZA==", QByteArray::fromHex("616263000640")},
    {"pad inside", "YQ==YQ==", "aa"},
};

} // namespace

TEST(TxPzConv, EncodesAndDecodesPairs)
{
    const TxPzConv conv;
    for (const Pair& c : kPairs) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(conv.EncodeBase64(c.text), c.base64);
        EXPECT_EQ(conv.DecodeBase64(c.base64), c.text);
    }
}

TEST(TxPzConv, DecodesAsThePeersDo)
{
    const TxPzConv conv;
    for (const Decode& c : kDecodes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(conv.DecodeBase64(c.base64), c.text);
    }
}

// Every length from empty to several groups, every byte value at every place in a
// group: the encoding matches Qt's own Base64, and text without zero bytes comes
// back whole (a zero second or third byte is dropped on decoding by design).
TEST(TxPzConv, MatchesQtBase64AtEveryLength)
{
    const TxPzConv conv;
    for (int length = 0; length <= 64; ++length) {
        SCOPED_TRACE(length);
        QByteArray any(length, Qt::Uninitialized);
        QByteArray noZero(length, Qt::Uninitialized);
        for (int i = 0; i < length; ++i) {
            any[i] = char((i * 37 + length * 11) & 0xFF);
            noZero[i] = char(1 + (i * 37 + length * 11) % 255);
        }
        EXPECT_EQ(conv.EncodeBase64(any), any.toBase64());
        EXPECT_EQ(conv.EncodeBase64(noZero), noZero.toBase64());
        EXPECT_EQ(conv.DecodeBase64(noZero.toBase64()), noZero);
    }
}

TEST(TxPzConv, EncodeCharAndDecodeChar)
{
    const TxPzConv conv;
    const struct { quint8 value; char c; } table[] = {{0, 'A'}, {25, 'Z'}, {26, 'a'}, {51, 'z'}, {52, '0'}, {61, '9'}, {62, '+'}, {63, '/'}};
    for (const auto& t : table) {
        EXPECT_EQ(conv.EncodeChar(t.value), t.c);
        EXPECT_EQ(conv.DecodeChar(t.c), t.value);
    }
    EXPECT_EQ(conv.EncodeChar(64), '=');
    EXPECT_EQ(conv.EncodeChar(255), '=');
    for (const char c : {'=', ' ', '\r', '\n', '-', '\x95'})
        EXPECT_EQ(conv.DecodeChar(c), 64) << int(c);
}

TEST(TxPzConv, PropertiesKeepTheirValues)
{
    TxPzConv conv;
    EXPECT_EQ(conv.JisByteCodeType(), TxPzConv::btAscii);
    EXPECT_EQ(conv.JisKanaConvType(), TxPzConv::ktZenWithDaku);
    ASSERT_TRUE(conv.setProperty("JisKanaConvType", QVariant::fromValue(TxPzConv::ktNone)));
    ASSERT_TRUE(conv.setProperty("JisByteCodeType", QVariant::fromValue(TxPzConv::btRoman)));
    EXPECT_EQ(conv.JisKanaConvType(), TxPzConv::ktNone);
    EXPECT_EQ(conv.EncodeBase64("abcd"), QByteArray("YWJjZA=="));
    EXPECT_EQ(conv.DecodeBase64("YWJjZA=="), QByteArray("abcd"));
}

TEST(EscapeQueryValue, EscapesPlusAndEquals)
{
    const struct { const char* name; QByteArray in, out; } cases[] = {
        {"one plus, two equals", "a+b=c=", "a%2bb%3dc%3d"},
        {"slash copied", "+/8=", "%2b/8%3d"},
        {"nothing to escape", "YWJj", "YWJj"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EscapeQueryValue(c.in), c.out);
    }
}
