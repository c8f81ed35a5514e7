/*
 * Checks the Cp932 converter in both directions between QString and code page 932 bytes. Fixed
 * tables cover chosen characters, strict failures, lead-byte ranges and cuts to a byte limit,
 * while two sweeps compare whole code ranges with the system's iconv as an independent reference.
 * The Try forms must report failure, and in the tables name the first sequence or character at
 * fault; the plain forms must substitute U+FFFD or "?". The tests share no state but the read-only
 * round-trip table, so they can run in any order.
 */
#include <iconv.h>
#include <utility>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "platform/text/Cp932.h"

namespace {

// The bytes are the expected encoding of the UTF-8 text, and a row holds both ways. A character
// that is written but reads back as a different one cannot stand here; UnicodeLookAlikesMapOneWay
// has those.
struct RoundTripCase { const char* name; const char* utf8; QByteArray sjis; };
const RoundTripCase kRoundTrips[] = {
    {"ascii", "A1", QByteArray("\x41\x31")},
    {"ascii path signs, kept as they are", "C:\\data\\~1 /x", QByteArray("C:\\data\\~1 /x")},
    {"ascii around kana", "No.1 あ-2", QByteArray("No.1 \x82\xA0-2")},
    {"hiragana", "あ", QByteArray("\x82\xA0")},
    {"half-width katakana", "ｱ", QByteArray("\xB1")},
    {"full-width minus", "－", QByteArray("\x81\x7C")},
    {"wave dash (full-width tilde)", "～", QByteArray("\x81\x60")},
    {"circled one (NEC special)", "①", QByteArray("\x87\x40")},
    {"taka (IBM extension)", "髙", QByteArray("\xFB\xFC")},
    {"saki (IBM extension)", "﨑", QByteArray("\xFA\xB1")},
    {"parallel", "∥", QByteArray("\x81\x61")},
    {"mixed", "髙﨑①－～∥", QByteArray("\xFB\xFC\xFA\xB1\x87\x40\x81\x7C\x81\x60\x81\x61")},
};

TEST(Cp932, RoundTripsWindowsCharacters)
{
    for (const auto& c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromUtf8(c.utf8);
        EXPECT_EQ(Cp932::FromUnicode(text), c.sjis);
        QString back;
        EXPECT_TRUE(Cp932::TryToUnicode(c.sjis, back));
        EXPECT_EQ(back, text);
        EXPECT_EQ(Cp932::ToUnicode(c.sjis), text);
        // The length is in encoded bytes, not in QChars: the "mixed" row has 6 characters and 12
        // bytes.
        EXPECT_EQ(Cp932::ByteLength(text), c.sjis.size());
    }
}

// Every code, in a text with ASCII and half-width kana around it, is read as the system's
// iconv reads that text; codes iconv does not read stay its replacement characters.
TEST(Cp932, EveryCodeInATextReadsAsTheSystemConverterReadsIt)
{
    // iconv_open takes the target first. Naming the byte order keeps a byte-order mark out of the
    // output, which is then read directly as QChars.
    const iconv_t cd = iconv_open("UTF-16LE", "CP932");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    auto systemRead = [cd](const QByteArray& sjis) {
        // Puts the shared descriptor back in its initial state, so that a text that failed halfway
        // cannot affect the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(sjis.constData());
        size_t inLeft = static_cast<size_t>(sjis.size());
        // The longest text is 7 bytes, giving room for 18, more than its characters need. With too
        // little room iconv would fail, and a readable code would be taken for an unreadable one.
        QByteArray out(sjis.size() * 2 + 4, '\0');
        char* o = out.data();
        size_t outLeft = static_cast<size_t>(out.size());
        // On success iconv returns a count that need not be zero, so only -1 means failure.
        const bool ok = iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
        // iconv has moved o past the last byte written, so half the distance is the number of
        // QChars. The QString copies them before out goes away.
        return std::make_pair(ok, QString(reinterpret_cast<const QChar*>(out.constData()), (o - out.data()) / 2));
    };
    int read = 0;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            QByteArray code(1, static_cast<char>(lead));
            // A lead byte is tried with all 256 second bytes, zero included; any other byte stands
            // alone and is tried once, at trail 0. IsLeadByte therefore shapes this sweep, and the
            // LeadBytes test pins it separately.
            if (Cp932::IsLeadByte(static_cast<unsigned char>(lead)))
                code += static_cast<char>(trail);
            else if (trail > 0)
                continue;
            // The code stands twice, before a half-width kana and before "z", so a decoder that
            // takes one byte too many or too few garbles what follows. For 0x82 0xA0 the text is
            // 41 82 A0 B1 82 A0 7A.
            const QByteArray text = "A" + code + "\xB1" + code + "z";
            const auto [ok, expected] = systemRead(text);
            QString got;
            if (ok) {
                EXPECT_TRUE(Cp932::TryToUnicode(text, got)) << lead << ' ' << trail;
                EXPECT_EQ(got, expected) << lead << ' ' << trail;
                ++read;
            } else {
                EXPECT_FALSE(Cp932::TryToUnicode(text, got)) << lead << ' ' << trail;
                EXPECT_TRUE(got.contains(QChar(0xFFFD))) << lead << ' ' << trail;
            }
        }
    }
    iconv_close(cd);
    // Without this count the test would also pass if both converters refused everything.
    EXPECT_GT(read, 7000); // the code page's double-byte characters and half-width kana
}

// Every character of the basic plane, in a text with ASCII and half-width kana around it,
// is written as the system's iconv writes that text; one it cannot write makes the strict
// form fail and the lenient one write "?".
TEST(Cp932, EveryCharacterInATextIsWrittenAsTheSystemConverterWritesIt)
{
    const iconv_t cd = iconv_open("CP932", "UTF-16LE");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    int written = 0;
    for (int u = 0x80; u <= 0xFFFF; ++u) {
        // A lone surrogate is half of a character, so it has no encoding to compare.
        if (QChar::isSurrogate(static_cast<char32_t>(u)))
            continue;
        const QString text = QStringLiteral("A") + QChar(u) + QChar(0xFF71) + QChar(u) + QStringLiteral("z");
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // iconv reads the QString's own UTF-16 buffer as bytes, hence the doubled size below: 5
        // QChars are 10 bytes.
        char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.constData()));
        size_t inLeft = static_cast<size_t>(text.size()) * 2;
        QByteArray expected(16, '\0');
        char* o = expected.data();
        size_t outLeft = static_cast<size_t>(expected.size());
        const bool ok = iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
        // Drops the unused zero bytes, which would otherwise make the comparison fail; at most 7
        // of the 16 are filled.
        expected.truncate(o - expected.constData());
        QByteArray got;
        if (ok) {
            EXPECT_TRUE(Cp932::TryFromUnicode(text, got)) << u;
            EXPECT_EQ(got, expected) << u;
            EXPECT_EQ(Cp932::FromUnicode(text), expected) << u;
            ++written;
        } else {
            EXPECT_FALSE(Cp932::TryFromUnicode(text, got)) << u;
            // Both occurrences turn into one "?" apiece, and the kana between them is still
            // written as 0xB1.
            EXPECT_EQ(Cp932::FromUnicode(text), QByteArray("A?\xB1?z")) << u;
        }
    }
    iconv_close(cd);
    EXPECT_GT(written, 7000);
}

TEST(Cp932, UnicodeLookAlikesMapOneWay)
{
    // U+301C and U+2212 are written as the Windows characters and read back as those.
    EXPECT_EQ(Cp932::FromUnicode(QStringLiteral("\u301C\u2212")), QByteArray("\x81\x60\x81\x7C"));
    // The way back gives the full-width forms, so U+301C becomes 0x81 0x60 and then U+FF5E: such a
    // text does not survive a round trip unchanged.
    EXPECT_EQ(Cp932::ToUnicode(QByteArray("\x81\x60\x81\x7C")), QStringLiteral("～－"));
}

TEST(Cp932, UnrepresentableCharactersBecomeQuestionMarks)
{
    EXPECT_EQ(Cp932::FromUnicode(QStringLiteral("a한b")), QByteArray("a?b"));
    // The emoji is two QChars but one character, so it gives one "?" and not two.
    EXPECT_EQ(Cp932::FromUnicode(QString::fromUtf8("x\xF0\x9F\x98\x80y")), QByteArray("x?y")); // emoji
    EXPECT_EQ(Cp932::ByteLength(QStringLiteral("한")), 1);
}

TEST(Cp932, StrictEncodeNamesTheFirstCharacterItCannotHold)
{
    // bad is a string because a character outside the basic plane takes two QChars; it stays empty
    // when the text can be encoded.
    struct Case { const char* name; QString text; bool ok; QString bad; };
    // The text with its own "?" must succeed, so failure cannot be judged by looking for "?" in
    // the output.
    const Case cases[] = {
        {"company names with vendor characters", QStringLiteral("髙﨑①㈱－～"), true, {}},
        {"a question mark of its own", QStringLiteral("A?B"), true, {}},
        {"a character outside the plane (surrogate pair)", QStringLiteral("吉田𠮷野家"), false, QStringLiteral("𠮷")},
        {"an emoji after a kanji", QStringLiteral("株😀"), false, QStringLiteral("😀")},
        {"a Hangul syllable", QStringLiteral("A한B"), false, QStringLiteral("한")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray out;
        QString bad;
        EXPECT_EQ(Cp932::TryFromUnicode(c.text, out, &bad), c.ok);
        EXPECT_EQ(bad, c.bad);
        if (c.ok) {
            EXPECT_EQ(Cp932::ToUnicode(out), c.text);
        }
    }
}

TEST(Cp932, InvalidBytesDecodeToReplacementCharacter)
{
    QString out;
    EXPECT_FALSE(Cp932::TryToUnicode(QByteArray("a\x82"), out)); // lead byte cut off at the end
    EXPECT_EQ(out, QStringLiteral("a\uFFFD"));
    // The space is no valid second byte. What matters here is that the "z" after it survives and
    // that a replacement character marks the damage.
    EXPECT_FALSE(Cp932::TryToUnicode(QByteArray("\x82\x20z"), out)); // lead byte without a trail byte
    EXPECT_TRUE(out.endsWith(u'z'));
    EXPECT_TRUE(out.contains(QChar(0xFFFD)));
    EXPECT_EQ(Cp932::ToUnicode(QByteArray()), QString());
}

// The strict decode names the first sequence it cannot read.
TEST(Cp932, StrictDecodeNamesTheFirstUnreadableSequence)
{
    struct Case { const char* name; QByteArray sjis; QByteArray bad; };
    // In the first row 0x88 0x9F is readable and two bad codes follow, of which only the first is
    // named. A bad pair is named with both bytes, a cut-off lead byte or a stray byte alone.
    const Case cases[] = {
        {"unassigned double-byte code", QByteArray("\x88\x9F\x85\x40\x85\x41"), QByteArray("\x85\x40")},
        {"lead byte cut off at the end", QByteArray("ab\x82"), QByteArray("\x82")},
        {"lead byte with an invalid second byte", QByteArray("\x82\x20z"), QByteArray("\x82\x20")},
        {"byte that starts nothing", QByteArray("x\xA0\x80"), QByteArray("\xA0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString out;
        QByteArray bad;
        EXPECT_FALSE(Cp932::TryToUnicode(c.sjis, out, &bad));
        // Compared as hex so that a failure prints legible bytes, such as "85 40".
        EXPECT_EQ(bad.toHex(' '), c.bad.toHex(' '));
    }
}

TEST(Cp932, LeadBytes)
{
    // The values sit on both sides of the edges of the two lead ranges, 0x81 to 0x9F and 0xE0 to
    // 0xFC; half-width kana lie between them.
    const struct { unsigned char b; bool lead; } cases[] = {
        {0x41, false}, {0x5C, false}, {0x80, false}, {0x81, true}, {0x9F, true}, {0xA0, false},
        {0xB1, false}, {0xDF, false}, {0xE0, true}, {0xFC, true}, {0xFD, false}, {0xFF, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.b);
        EXPECT_EQ(Cp932::IsLeadByte(c.b), c.lead);
    }
}

TEST(Cp932, LeftBytesNeverSplitsADoubleByteCharacter)
{
    // "ぁ" is 0x82 0x9F: its trail byte is itself in the lead-byte range.
    const QByteArray aAb("a\x82\xA0" "b");
    const QByteArray smallA2("\x82\x9F\x82\x9F");
    // n is an upper limit in bytes, and a character that would cross it is dropped whole. The last
    // byte kept does not tell whether a character was cut: 82 9F 82 9F ends in a lead-range byte
    // yet is complete, so pairs have to be counted from the start.
    const struct { const char* name; QByteArray in; int n; QByteArray out; } cases[] = {
        {"zero", aAb, 0, QByteArray()},
        {"negative", aAb, -3, QByteArray()},
        {"before the double-byte char", aAb, 1, QByteArray("a")},
        {"inside the double-byte char", aAb, 2, QByteArray("a")},
        {"after the double-byte char", aAb, 3, QByteArray("a\x82\xA0")},
        {"more than the text", aAb, 10, aAb},
        {"trail byte in lead range", smallA2, 3, QByteArray("\x82\x9F")},
        {"trail byte in lead range, whole", smallA2, 4, smallA2},
        {"half-width katakana is one byte", QByteArray("\xB1\xB2\xB3"), 2, QByteArray("\xB1\xB2")},
        {"lone lead byte at the end is left out", QByteArray("ab\x82"), 3, QByteArray("ab")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Cp932::LeftBytes(c.in, c.n), c.out);
    }
}

TEST(Cp932, LeftBytesOfTextCountsCp932Bytes)
{
    const QString text = QStringLiteral("ｱあ髙A"); // 1 + 2 + 2 + 1 bytes
    // The limit counts encoded bytes though the result is text: at 4, "ｱあ" uses 3 bytes and 髙
    // would need 2 more, so it is left out.
    const struct { int n; QString out; } cases[] = {
        {0, QString()}, {1, QStringLiteral("ｱ")}, {2, QStringLiteral("ｱ")}, {3, QStringLiteral("ｱあ")},
        {4, QStringLiteral("ｱあ")}, {5, QStringLiteral("ｱあ髙")}, {6, text}, {40, text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(Cp932::LeftBytes(text, c.n), c.out);
    }
    EXPECT_EQ(Cp932::ByteLength(text), 6);
}

TEST(Cp932, LeftBytesOfTextKeepsCharactersAndSurrogatePairs)
{
    // An emoji (a surrogate pair) counts as its one "?" byte and is never cut in half.
    const QString text = QString::fromUtf8("a\xF0\x9F\x98\x80" "b");
    // left(3) counts QChars: "a" and the two halves of the emoji, which together encode to the 2
    // bytes "a?".
    EXPECT_EQ(Cp932::LeftBytes(text, 2), text.left(3));
    EXPECT_EQ(Cp932::LeftBytes(text, 1), QStringLiteral("a"));
}

} // namespace
