/*
 * Runs SQL on a Firebird transaction and converts values between Qt types and the engine's message
 * buffers. Setting the text rewrites its parameters to "?", and bound values wait in parameter
 * objects until the statement runs, when they are packed into one input message. A statement is
 * prepared on first use and again after a reconnect. Rows arrive one at a time in a single buffer
 * that the field objects read in place, so a field shows whatever row is current. Text must be
 * complete before values are bound, and the transaction must be active to prepare, run or read a
 * blob.
 */
#include "platform/db/FbQuery.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include <QHash>
#include <QIODevice>
#include <QRegularExpression>

#include <firebird/Interface.h>
#include <ibase.h>

#include "platform/db/FbApi.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/Cp932.h"

namespace {

// Goes with every parameter that is not text for a text column, including text sent to a date or
// number column.
constexpr unsigned kCharSetNone = 0;

// What the engine itself takes into a text column through a parameter, measured with the
// engine on a connection in SJIS_0208 for every character set the schemas use, CHAR and
// VARCHAR alike (n: the column's declared length):
//   column set   takes                                        refuses
//   SJIS_0208    2n bytes: 2n half-width, n full-width, a mix  2n+1 bytes
//   UTF8         n characters                                 n+1 characters (2n half-width too)
//   ASCII        n characters                                 n+1 characters
// Trailing blanks beyond the length are dropped, never refused (OCTETS, which no schema uses
// for text, pads with zero bytes and counts a blank as any byte). The engine describes the
// parameter of a column of these sets in the connection's set at 2n bytes, whatever the
// column's own set, and refuses first a value longer than that description ("expected length 2n, actual m"); it
// converts the rest to the column's set and applies the column's own rule. The description
// does not tell the column's set, so this check is the first step, the engine's own, made
// before anything is sent: a value another program stored (2n half-width characters in a
// Shift_JIS VARCHAR(n)) is written back as it was read, and the engine refuses the rest in
// its own words.
void checkTextFits(const QByteArray& bytes, unsigned byteLength, unsigned charSet)
{
    constexpr unsigned kOctets = 1;
    qsizetype length = bytes.size();
    // Only the count is trimmed, not the value: 12 bytes ending in two blanks pass a limit of 10
    // and are still sent as 12. The mask compares the low byte alone, so higher bits of the set's
    // number cannot hide OCTETS.
    while ((charSet & 0xFF) != kOctets && length > 0 && bytes.at(length - 1) == ' ')
        --length;
    // Carries the same pair of codes as the transliteration errors further down, so a handler that
    // goes by code treats a value that is too long and one that cannot be converted alike.
    if (length > static_cast<qsizetype>(byteLength))
        throw FbError(QStringLiteral("arithmetic exception, numeric overflow, or string truncation\n"
                                     "-string right truncation\n-expected length %1, actual %2")
                          .arg(byteLength)
                          .arg(length),
                      335544321, -802);
}

// ISC_DATE counts days from 1858-11-17 (the modified Julian day origin).
constexpr qint64 kIscDateToJulianDay = 2400001;
constexpr qint64 kTimeUnitsPerSecond = 10000; // ISC_TIME is in 1/10000 s
constexpr qint64 kTimeUnitsPerMsec = 10;

// Gives 1 for zero and for negative n, which the callers use for "no scaling". The result fits a
// qint64 up to n = 18.
qint64 pow10(int n)
{
    qint64 v = 1;
    while (n-- > 0)
        v *= 10;
    return v;
}

bool isTextType(unsigned type)
{
    return type == SQL_TEXT || type == SQL_VARYING;
}

// Thrown with both codes 0, so FbError::IsConnectionLost() and IsInUse() answer false for it.
QString notActive()
{
    return QStringLiteral("The transaction is not active.");
}

// An exact decimal text of value x 10^scale with trailing fraction zeros dropped
// ("12345678901.2345", "100"), as currency values print.
QString scaledText(qint64 value, int scale)
{
    if (scale >= 0)
        return QString::number(value * pow10(scale));
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the smallest qint64 right, whose positive counterpart
    // does not fit a qint64.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
    const quint64 unit = static_cast<quint64>(pow10(-scale));
    // The padding keeps the fraction's leading zeros. With scale -4, 1000500 splits into 100 and
    // 500; 500 becomes "0500", then "05", and the result is "100.05".
    QString fraction = QString::number(magnitude % unit).rightJustified(-scale, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    QString text = QString::number(magnitude / unit);
    if (!fraction.isEmpty())
        text += QLatin1Char('.') + fraction;
    // The sign is put back here because the whole part alone would lose it: -5 at scale -2 is "0"
    // and "05", printed as "-0.05".
    return negative ? QLatin1Char('-') + text : text;
}

// Exact 1/10000 units from a decimal text ("-12.5" -> -125000); false when not a number.
bool parseMoney(const QString& text, qint64& out)
{
    // Either side of the point may be missing, so "5." and ".5" match. So do a blank text, a lone
    // sign and a lone point, which the next test turns away because they have no digit.
    static const QRegularExpression re(QStringLiteral("^\\s*([-+]?)(\\d*)(?:\\.(\\d*))?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch() || (m.capturedLength(2) == 0 && m.capturedLength(3) == 0))
        return false;
    // Digits past the fourth are cut, not rounded: "1.23456" gives 12345. Shorter fractions are
    // filled on the right, so "0.5" becomes "5000" and gives 5000 units.
    QString fraction = m.captured(3).left(4);
    fraction = fraction.leftJustified(4, QLatin1Char('0'));
    const qint64 v = m.captured(2).toLongLong() * 10000 + fraction.toLongLong();
    out = m.captured(1) == QLatin1String("-") ? -v : v;
    return true;
}

// Database dates and times carry no zone. They are read and written as wall-clock
// fields and handed out as UTC date-times, so no local-time rule can move them (a
// daylight-saving gap skips 02:30 or a midnight) and no value consults the zone file.
QDate fromIscDate(ISC_DATE date)
{
    return QDate::fromJulianDay(date + kIscDateToJulianDay);
}

QTime fromIscTime(ISC_TIME time)
{
    // Anything finer than a millisecond is dropped: 12345 units become 1234 ms.
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(time / kTimeUnitsPerMsec));
}

QDateTime fromIsc(ISC_DATE date, ISC_TIME time)
{
    return QDateTime(fromIscDate(date), fromIscTime(time), Qt::UTC);
}

// Writes value as width digits at text[at]; the list and the dump format every
// date they read, where the locale-driven toString() would cost more than the read.
void putDigits(QString& text, qsizetype at, int value, int width)
{
    // Fills from the right, so 7 at width 2 is written "07". The value must not be negative, and
    // digits beyond the width are lost at the left.
    for (qsizetype i = at + width - 1; i >= at; --i, value /= 10)
        text[i] = QChar(u'0' + value % 10);
}

// "yyyy/MM/dd"
QString dateText(const QDate& d)
{
    QString text = QStringLiteral("0000/00/00");
    putDigits(text, 0, d.year(), 4);
    putDigits(text, 5, d.month(), 2);
    putDigits(text, 8, d.day(), 2);
    return text;
}

// "hh:mm:ss"
QString timeText(const QTime& t)
{
    QString text = QStringLiteral("00:00:00");
    putDigits(text, 0, t.hour(), 2);
    putDigits(text, 3, t.minute(), 2);
    putDigits(text, 6, t.second(), 2);
    return text;
}

// A date-time written as text ("2020/02/29 23:59:58", "2020-02-29", ...); invalid when
// the text is none of those.
QDateTime parseDateTime(const QString& text)
{
    // The first blank separates date from time, so the caller must trim the text first.
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    const QString datePart = space < 0 ? text : text.left(space);
    for (const char* format : {"yyyy/MM/dd", "yyyy-MM-dd"}) {
        const QDate date = QDate::fromString(datePart, QLatin1String(format));
        if (!date.isValid())
            continue;
        // A date alone means midnight. A good date followed by an unreadable time makes the whole
        // value invalid instead of quietly becoming midnight.
        const QTime time = space < 0 ? QTime(0, 0) : QTime::fromString(text.mid(space + 1), QStringLiteral("hh:mm:ss"));
        return time.isValid() ? QDateTime(date, time, Qt::UTC) : QDateTime();
    }
    return {};
}

ISC_DATE toIscDate(const QDate& d)
{
    // The reverse of fromIscDate: 1858-11-17 is Julian day 2400001 and gives 0, and 2000-01-01 is
    // 2451545 and gives 51544.
    return static_cast<ISC_DATE>(d.toJulianDay() - kIscDateToJulianDay);
}

ISC_TIME toIscTime(const QTime& t)
{
    return static_cast<ISC_TIME>(t.msecsSinceStartOfDay() * kTimeUnitsPerMsec);
}

// Clears the pointer as well, so a second call does nothing. The close and free paths use it when
// the engine's own call failed and the reference is still held.
template <class I>
void releaseInterface(I*& p)
{
    if (p) {
        p->release();
        p = nullptr;
    }
}

} // namespace

// ---- rows ---------------------------------------------------------------

// The current row of a query: one message buffer laid out by the output
// metadata, read in place by every field (no copy per row).
struct FbField::Impl
{
    // One output column as Prepare copied it from the metadata, so that reading a field needs no
    // call to the client library. Both offsets count bytes from the start of the row message.
    struct Column
    {
        unsigned type = 0;
        // A power of ten for the integer types: at -2, a stored 1234 means 12.34.
        int scale = 0;
        unsigned length = 0;
        unsigned offset = 0;
        // Position of a short that is nonzero when the column is NULL.
        unsigned nullOffset = 0;
        unsigned subType = 0;
    };

    std::vector<Column> columns;
    std::vector<std::uint64_t> buffer; // 8-byte aligned message
    // While false, every field reads as NULL. It stays true when Next() runs past the end, which
    // is how the last row remains readable.
    bool hasRow = false;
    // Set by Prepare and not owned. Blob columns need it, since the row holds only a blob's id and
    // the content is fetched through the transaction.
    FbTransaction* tr = nullptr;

    unsigned char* data() { return reinterpret_cast<unsigned char*>(buffer.data()); }
    const unsigned char* at(unsigned offset) const
    {
        return reinterpret_cast<const unsigned char*>(buffer.data()) + offset;
    }
    // Copies the bytes out instead of casting the pointer, so the buffer's element type and the
    // field's alignment do not matter.
    template <class T>
    T value(unsigned offset) const
    {
        T v;
        std::memcpy(&v, at(offset), sizeof(T));
        return v;
    }
    // Testing hasRow first means that neither the columns nor the buffer are touched while there
    // is no row.
    bool isNull(unsigned i) const { return !hasRow || value<short>(columns[i].nullOffset) != 0; }
    QByteArray readBlob(const ISC_QUAD& id) const;
};

QByteArray FbField::Impl::readBlob(const ISC_QUAD& id) const
{
    // The other column types come straight from the row buffer and need no such check; a blob's
    // content can be fetched only while the transaction lives.
    if (!tr || !tr->InTransaction())
        throw FbError(notActive(), 0, 0);
    FbApi::Status st;
    return FbApi::Call([&] {
        // openBlob takes a pointer to a mutable id, so it gets a copy.
        ISC_QUAD blobId = id;
        Firebird::IBlob* blob = tr->Database().Attachment()->openBlob(&st, tr->Handle(), &blobId, 0, nullptr);
        QByteArray bytes;
        char segment[32768];
        try {
            for (;;) {
                unsigned got = 0;
                // A segment longer than the buffer comes in several pieces, each with a result
                // other than RESULT_NO_DATA. Every piece is appended, so segment boundaries do not
                // show in the result.
                const int rc = blob->getSegment(&st, sizeof(segment), segment, &got);
                if (rc == Firebird::IStatus::RESULT_NO_DATA)
                    break;
                bytes.append(segment, static_cast<int>(got));
            }
            // A successful close also gives up the reference, so only the error path below
            // releases the blob by hand.
            blob->close(&st);
        } catch (...) {
            blob->release();
            throw;
        }
        return bytes;
    });
}

// Copies the blob to the device in pieces of at most 32768 bytes, without holding it whole in
// memory. Returns the bytes written, 0 for NULL as well as for an empty blob, and -1 when the
// device took less than it was given.
qint64 FbField::ReadBlobTo(QIODevice& out) const
{
    if (IsNull())
        return 0;
    const Impl::Column& c = m_impl->columns[m_index];
    if (c.type != SQL_BLOB)
        throw FbError(QStringLiteral("%1 は BLOB ではありません。").arg(m_name), 0, 0);
    const FbTransaction* tr = m_impl->tr;
    if (!tr || !tr->InTransaction())
        throw FbError(notActive(), 0, 0);
    FbApi::Status st;
    return FbApi::Call([&]() -> qint64 {
        ISC_QUAD blobId = m_impl->value<ISC_QUAD>(c.offset);
        Firebird::IBlob* blob = tr->Database().Attachment()->openBlob(&st, tr->Handle(), &blobId, 0, nullptr);
        qint64 total = 0;
        char segment[32768];
        try {
            for (;;) {
                unsigned got = 0;
                const int rc = blob->getSegment(&st, sizeof(segment), segment, &got);
                if (rc == Firebird::IStatus::RESULT_NO_DATA)
                    break;
                // A short write ends the copying but not with an exception: the blob is still
                // closed normally, and what the device already took stays there.
                if (out.write(segment, got) != static_cast<qint64>(got)) {
                    total = -1;
                    break;
                }
                total += got;
            }
            blob->close(&st);
        } catch (...) {
            blob->release();
            throw;
        }
        return total;
    });
}

bool FbField::IsNull() const
{
    return m_impl->isNull(m_index);
}

// Text comes back as the stored Shift_JIS bytes, unchecked, so a value AsString() would refuse can
// still be read here. Numbers, dates and booleans are the bytes of their AsString() text.
QByteArray FbField::AsBytes() const
{
    if (IsNull())
        return {};
    const Impl::Column& c = m_impl->columns[m_index];
    switch (c.type) {
    case SQL_TEXT:
        // A CHAR column always fills its declared length, so its padding blanks are part of the
        // result.
        return QByteArray(reinterpret_cast<const char*>(m_impl->at(c.offset)), static_cast<int>(c.length));
    case SQL_VARYING: {
        // A VARCHAR starts with its actual length in two bytes, and the text follows directly.
        const auto len = m_impl->value<unsigned short>(c.offset);
        return QByteArray(reinterpret_cast<const char*>(m_impl->at(c.offset + 2)), len);
    }
    case SQL_BLOB:
        return m_impl->readBlob(m_impl->value<ISC_QUAD>(c.offset));
    default:
        return Cp932::FromUnicode(AsString());
    }
}

QString FbField::AsString() const
{
    if (IsNull())
        return {};
    const Impl::Column& c = m_impl->columns[m_index];
    switch (c.type) {
    case SQL_TEXT:
    case SQL_VARYING:
        return decoded(AsBytes());
    case SQL_BLOB:
        // Only text blobs go through decoded(), which throws on unreadable bytes. Blobs of other
        // subtypes are converted without that error.
        return c.subType == isc_blob_text ? decoded(AsBytes()) : Cp932::ToUnicode(AsBytes());
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        return scaledText(AsInt64Raw(), c.scale);
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        // Fifteen significant digits hide the binary rounding of a double, so a stored 0.1 prints
        // as "0.1".
        return QString::number(AsDouble(), 'g', 15);
    case SQL_TYPE_DATE:
        return dateText(fromIscDate(m_impl->value<ISC_DATE>(c.offset)));
    case SQL_TYPE_TIME:
        return timeText(fromIscTime(m_impl->value<ISC_TIME>(c.offset)));
    case SQL_TIMESTAMP: {
        const auto ts = m_impl->value<ISC_TIMESTAMP>(c.offset);
        return dateText(fromIscDate(ts.timestamp_date)) + QLatin1Char(' ') + timeText(fromIscTime(ts.timestamp_time));
    }
    case SQL_BOOLEAN:
        return AsBoolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    default:
        return {};
    }
}

QString FbField::decoded(const QByteArray& sjis) const
{
    // Bytes another tool wrote that are no Shift_JIS text are refused, as a character
    // Shift_JIS cannot hold is refused on the way in: never read as "?" and written on.
    QString text;
    QByteArray bad;
    // The message names the column and shows the offending bytes in hex, such as "81 FF", since
    // they have no readable form.
    if (!Cp932::TryToUnicode(sjis, text, &bad))
        throw FbError(QStringLiteral("arithmetic exception, numeric overflow, or string truncation\n"
                                     "-Cannot transliterate character between character sets\n"
                                     "-項目 %1 のバイト「%2」は Shift_JIS で読めません。")
                          .arg(m_name, QString::fromLatin1(bad.toHex(' ').toUpper())),
                      335544321, -802);
    return text;
}

// The stored integer before its scale is applied: 12.34 in a column of scale -2 gives 1234. It
// does not look at the NULL flag, so its callers test IsNull() first.
qint64 FbField::AsInt64Raw() const
{
    const Impl::Column& c = m_impl->columns[m_index];
    switch (c.type) {
    case SQL_SHORT:
        return m_impl->value<short>(c.offset);
    case SQL_LONG:
        return m_impl->value<ISC_LONG>(c.offset);
    case SQL_INT64:
        return m_impl->value<ISC_INT64>(c.offset);
    default:
        return 0;
    }
}

// The value as a count of 10^scale units: exact for integer columns (truncated
// toward zero when the column has more decimals); floats truncated or rounded.
qint64 FbField::asScaled(int scale, bool roundFloat) const
{
    if (IsNull())
        return 0;
    const Impl::Column& c = m_impl->columns[m_index];
    switch (c.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // With 1234 at column scale -2, AsMoney() asks for -4 and gets 1234 * 100 = 123400, while
        // AsInt64() asks for 0 and gets 1234 / 100 = 12. A negative -1299 gives -12.
        return c.scale >= scale ? AsInt64Raw() * pow10(c.scale - scale) : AsInt64Raw() / pow10(scale - c.scale);
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        // The product can land just below the whole number meant, so money is rounded. AsInt64()
        // truncates instead, and 2.9 reads as 2.
        const double v = AsDouble() * static_cast<double>(pow10(-scale));
        return roundFloat ? std::llround(v) : static_cast<qint64>(v);
    }
    case SQL_BOOLEAN:
        return AsBoolean() ? pow10(-scale) : 0;
    default: {
        qint64 money = 0;
        // parseMoney counts 1/10000 units, so scale -4 divides by 1 and scale 0 by 10000: "12.5"
        // is 125000 units and reads as the integer 12. Text that is no number gives 0. This holds
        // for scales from -4 upwards.
        return parseMoney(AsString(), money) ? money / pow10(4 + scale) : 0;
    }
    }
}

qint64 FbField::AsInt64() const
{
    return asScaled(0, false);
}

qint64 FbField::AsMoney() const
{
    return asScaled(-4, true);
}

double FbField::AsDouble() const
{
    if (IsNull())
        return 0;
    const Impl::Column& c = m_impl->columns[m_index];
    switch (c.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // Dividing by the whole power of ten avoids a factor such as 0.01, which a double cannot
        // hold exactly; 1234 at scale -2 is computed as 1234 / 100.
        return c.scale >= 0 ? static_cast<double>(AsInt64Raw()) * pow10(c.scale)
                            : static_cast<double>(AsInt64Raw()) / pow10(-c.scale);
    case SQL_FLOAT:
        return m_impl->value<float>(c.offset);
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return m_impl->value<double>(c.offset);
    case SQL_BOOLEAN:
        return AsBoolean() ? 1 : 0;
    default:
        // Text that is no number reads as 0, the same as NULL.
        return AsString().trimmed().toDouble();
    }
}

QDate FbField::AsDate() const
{
    if (IsNull())
        return {};
    const Impl::Column& c = m_impl->columns[m_index];
    switch (c.type) {
    case SQL_TYPE_DATE:
    case SQL_TIMESTAMP: // the date comes first in a timestamp
        return fromIscDate(m_impl->value<ISC_DATE>(c.offset));
    default:
        // Text columns are parsed there. A type that holds no date ends as an invalid QDate.
        return AsDateTime().date();
    }
}

QDateTime FbField::AsDateTime() const
{
    if (IsNull())
        return {};
    const Impl::Column& c = m_impl->columns[m_index];
    switch (c.type) {
    case SQL_TYPE_DATE:
        return fromIsc(m_impl->value<ISC_DATE>(c.offset), 0);
    case SQL_TIMESTAMP: {
        const auto ts = m_impl->value<ISC_TIMESTAMP>(c.offset);
        return fromIsc(ts.timestamp_date, ts.timestamp_time);
    }
    case SQL_TEXT:
    case SQL_VARYING:
        // Without the trim, a CHAR column's padding after "2020/02/29" would be taken for a time,
        // and the value would come out invalid.
        return parseDateTime(AsString().trimmed());
    default:
        return {};
    }
}

bool FbField::AsBoolean() const
{
    if (IsNull())
        return false;
    const Impl::Column& c = m_impl->columns[m_index];
    switch (c.type) {
    case SQL_BOOLEAN:
        return m_impl->value<FB_BOOLEAN>(c.offset) != FB_FALSE;
    case SQL_TEXT:
    case SQL_VARYING: {
        const QString text = AsString().trimmed();
        // "true" in any case and nonzero whole numbers count as true. Text such as "0.5" or "yes"
        // does not convert to an integer and counts as false.
        return text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 || text.toLongLong() != 0;
    }
    default:
        // Money units keep small fractions visible: 0.5 is 5000 and true, where AsInt64() would
        // give 0. A value that rounds to no 1/10000 unit is false.
        return AsMoney() != 0;
    }
}

// ---- parameters ---------------------------------------------------------

void FbParam::Clear()
{
    m_kind = Kind::Null;
    m_bytes.clear();
}

void FbParam::SetString(const QString& v)
{
    // A character the database's character set cannot hold is refused, as the engine
    // refuses it in a literal, instead of being stored as "?" without a word.
    QByteArray bytes;
    QString bad;
    if (!Cp932::TryFromUnicode(v, bytes, &bad)) {
        // A "?" parameter has no name, so the message falls back on its position, counted from 1.
        const QString field = m_name.isEmpty() ? QStringLiteral("%1番目のパラメータ").arg(m_position) : m_name;
        throw FbError(QStringLiteral("arithmetic exception, numeric overflow, or string truncation\n"
                                     "-Cannot transliterate character between character sets\n"
                                     "-項目 %1 の文字「%2」は Shift_JIS で保存できません。")
                          .arg(field, bad),
                      335544321, -802);
    }
    SetBytes(bytes);
}

// Takes bytes already in Shift_JIS and skips the character check of SetString, so what AsBytes()
// read can be written back unchanged. An empty array binds an empty text, not NULL.
void FbParam::SetBytes(const QByteArray& sjis)
{
    m_kind = Kind::Text;
    m_bytes = sjis;
}

void FbParam::SetInteger(qint64 v)
{
    m_kind = Kind::Int;
    m_int = v;
}

// Shares m_int with SetInteger; the kind alone decides the scale. 125000 set here is sent as
// 12.5000.
void FbParam::SetMoney(qint64 tenThousandths)
{
    m_kind = Kind::Money;
    m_int = tenThousandths;
}

void FbParam::SetDouble(double v)
{
    m_kind = Kind::Double;
    m_double = v;
}

void FbParam::SetDate(const QDate& v)
{
    // An invalid date is how callers ask for NULL, which matches AsDate() returning one for a NULL
    // column.
    if (!v.isValid()) {
        Clear();
        return;
    }
    m_kind = Kind::Date;
    m_date = v;
    m_time = QTime(0, 0);
}

void FbParam::SetDateTime(const QDateTime& v)
{
    if (!v.isValid()) {
        Clear();
        return;
    }
    m_kind = Kind::DateTime;
    // The date-time's own wall-clock fields are taken without any zone conversion, so a local
    // 09:00 is stored as 09:00.
    m_date = v.date();
    m_time = v.time();
}

void FbParam::SetBlob(const QByteArray& bytes)
{
    m_kind = Kind::Blob;
    m_bytes = bytes;
}

// Keeps only a pointer. The device must stay alive and readable until the statement has run;
// bindInput reads it then, from its current position, and a second run reads on from where the
// first stopped.
void FbParam::SetBlobFrom(QIODevice& in)
{
    m_kind = Kind::BlobStream;
    m_bytes.clear();
    m_device = &in;
}

// ---- the query ----------------------------------------------------------

struct FbQuery::Impl
{
    // From the SQL text: the statement with every parameter as "?", the
    // distinct parameters, and which parameter each "?" takes.
    QByteArray statementText;
    std::vector<FbParam> params;
    // Indexes into params, one for each "?" in order. ":A, :B, :A" gives the params A and B and
    // the positions 0, 1, 0, so a repeated name is bound once and sent twice.
    std::vector<int> positions;

    // From Prepare.
    unsigned preparedOn = 0; // the connection number it was prepared on
    Firebird::IStatement* statement = nullptr;
    // The engine's own description of the parameters. bindInput derives a fresh one from it for
    // each run and leaves this one unchanged.
    Firebird::IMessageMetadata* inMeta = nullptr;
    Firebird::IMessageMetadata* outMeta = nullptr;
    unsigned statementType = 0;
    // Each entry of fields points here. The Impl lives on the heap, so that address holds for as
    // long as the query does.
    FbField::Impl row;
    std::vector<FbField> fields;
    QHash<QString, int> fieldBySpelling; // every spelling asked for so far

    // From running.
    Firebird::IResultSet* cursor = nullptr;
    bool active = false;
    // True whenever there is no row to read, also before the first run, so a loop on Eof() ends at
    // once on a query that is not open.
    bool eof = true;
    int rowsAffected = 0;

    void parse(const QString& sql);
    void closeCursor();
    void unprepare();
    void bindInput(FbTransaction& tr, Firebird::IMessageMetadata*& meta, std::vector<std::uint64_t>& buffer);
    int findParam(const QString& name) const;
};

namespace {

// A colon followed by a digit is therefore no parameter and stays in the text as written, as in an
// array slice 1:5.
bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

} // namespace

void FbQuery::Impl::parse(const QString& sql)
{
    // Bound values go with the old list, and references handed out by ParamByName() or Param()
    // become invalid.
    params.clear();
    positions.clear();
    QString out;
    out.reserve(sql.size());
    const int n = static_cast<int>(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // a literal or quoted name runs to its closing quote; a doubled quote stays inside
            const int end = sql.indexOf(c, i + 1);
            // An unclosed quote takes the rest of the text, and the engine gets it as written. In
            // 'it''s' the search stops at the first inner quote, and the second one opens another
            // literal on the next pass, so all of it is copied.
            const int stop = end < 0 ? n : end + 1;
            out += QStringView(sql).mid(i, stop - i);
            // One less than the next position, because the loop's own ++i follows.
            i = stop - 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            // Comments are copied whole so that a "?" or a colon inside one is not counted as a
            // parameter.
            const int end = sql.indexOf(QLatin1Char('\n'), i);
            const int stop = end < 0 ? n : end;
            out += QStringView(sql).mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            const int stop = end < 0 ? n : end + 2;
            out += QStringView(sql).mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char('?')) {
            // Every "?" is a parameter of its own. The index is taken before the element is added
            // and the position after, so the first one has index 0 and position 1.
            positions.push_back(static_cast<int>(params.size()));
            params.emplace_back();
            params.back().m_position = static_cast<int>(params.size());
            out += c;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameStart(sql[i + 1])) {
            int j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            // Names match without regard to case, so ":id" and ":ID" share one parameter and one
            // value.
            int index = findParam(name);
            if (index < 0) {
                index = static_cast<int>(params.size());
                params.emplace_back();
                params.back().m_name = name;
                params.back().m_position = static_cast<int>(params.size());
            }
            positions.push_back(index);
            out += QLatin1Char('?');
            i = j - 1;
        } else {
            out += c;
        }
    }
    statementText = Cp932::FromUnicode(out);
}

int FbQuery::Impl::findParam(const QString& name) const
{
    // Nameless parameters are skipped, so an empty name does not find a "?".
    for (size_t i = 0; i < params.size(); ++i)
        if (!params[i].m_name.isEmpty() && params[i].m_name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

void FbQuery::Impl::closeCursor()
{
    if (cursor) {
        // A successful close gives up the reference; after a failed one it is still held and is
        // released by hand. The error is swallowed because the destructor comes through here too.
        try {
            FbApi::Status st;
            cursor->close(&st);
            cursor = nullptr;
        } catch (const Firebird::FbException&) {
            releaseInterface(cursor); // its transaction already ended
        }
    }
    // Reset even without a cursor, because the single row of an executed statement has none.
    active = false;
    eof = true;
    row.hasRow = false;
}

// Drops everything the engine gave, cursor first because it depends on the statement. The parsed
// text and the bound values stay, so the query can be prepared again on another connection without
// binding anew.
void FbQuery::Impl::unprepare()
{
    closeCursor();
    releaseInterface(inMeta);
    releaseInterface(outMeta);
    if (statement) {
        try {
            FbApi::Status st;
            statement->free(&st);
            statement = nullptr;
        } catch (const Firebird::FbException&) {
            releaseInterface(statement);
        }
    }
    preparedOn = 0;
    // Field references and pointers handed out earlier end here.
    fields.clear();
    fieldBySpelling.clear();
    row.columns.clear();
}

// Describes every "?" by the value bound to it, so that the engine converts
// to the column's type; text crosses as Shift_JIS bytes.
void FbQuery::Impl::bindInput(FbTransaction& tr, Firebird::IMessageMetadata*& meta,
                              std::vector<std::uint64_t>& buffer)
{
    FbApi::Status st;
    const unsigned count = static_cast<unsigned>(positions.size());
    Firebird::IMetadataBuilder* builder = inMeta->getBuilder(&st);
    // Releases the builder on every way out, including an exception from a setter or from
    // checkTextFits.
    struct Release { Firebird::IMetadataBuilder* b; ~Release() { b->release(); } } releaseBuilder{builder};
    std::vector<ISC_QUAD> blobIds(count);
    for (unsigned i = 0; i < count; ++i) {
        const FbParam& p = params[static_cast<size_t>(positions[i])];
        if (p.m_kind == FbParam::Kind::Null)
            continue; // the engine's own description serves a NULL
        const unsigned serverType = inMeta->getType(&st, i);
        // The column's own subtype goes back to the engine with the blob, so a text column
        // receives a blob described as text.
        const int serverSubType = serverType == SQL_BLOB ? inMeta->getSubType(&st, i) : 0;
        struct Shape { unsigned type; unsigned length; int scale = 0; int subType = 0; unsigned charSet = kCharSetNone; };
        Shape shape{SQL_BLOB, sizeof(ISC_QUAD)};
        switch (p.m_kind) {
        case FbParam::Kind::Null:
            break;
        case FbParam::Kind::Text:
            // The length and the character set both come from the engine's description of this
            // parameter. Text for a date or number column skips the check and goes as VARCHAR for
            // the engine to convert.
            if (isTextType(serverType))
                checkTextFits(p.m_bytes, inMeta->getLength(&st, i), inMeta->getCharSet(&st, i));
            if (serverType == SQL_BLOB)
                shape = {SQL_BLOB, sizeof(ISC_QUAD), 0, serverSubType};
            else
                shape = {serverType == SQL_TEXT ? unsigned{SQL_TEXT} : unsigned{SQL_VARYING},
                         static_cast<unsigned>(qMax(1, static_cast<int>(p.m_bytes.size()))), 0, 0,
                         isTextType(serverType) ? inMeta->getCharSet(&st, i) : kCharSetNone};
            break;
        case FbParam::Kind::Int:
            shape = {SQL_INT64, sizeof(ISC_INT64)};
            break;
        case FbParam::Kind::Money:
            // The scale tells the engine that 125000 means 12.5; it then converts to the column's
            // own scale.
            shape = {SQL_INT64, sizeof(ISC_INT64), -4};
            break;
        case FbParam::Kind::Double:
            shape = {SQL_DOUBLE, sizeof(double)};
            break;
        case FbParam::Kind::Date:
            shape = {SQL_TYPE_DATE, sizeof(ISC_DATE)};
            break;
        case FbParam::Kind::DateTime:
            shape = {SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP)};
            break;
        case FbParam::Kind::Blob:
        case FbParam::Kind::BlobStream:
            shape = {SQL_BLOB, sizeof(ISC_QUAD), 0, serverSubType};
            break;
        }
        builder->setType(&st, i, shape.type);
        builder->setLength(&st, i, shape.length);
        builder->setScale(&st, i, shape.scale);
        builder->setSubType(&st, i, shape.subType);
        builder->setCharSet(&st, i, shape.charSet);
    }
    // The new lengths move the fields, so offsets from here on must come from meta and not from
    // inMeta. The caller releases it.
    meta = builder->getMetadata(&st);
    // Rounded up to whole 8-byte units: a message of 20 bytes takes (20 + 7) / 8 = 3 units, or 24
    // bytes.
    buffer.assign((meta->getMessageLength(&st) + 7) / 8, 0);
    auto* data = reinterpret_cast<unsigned char*>(buffer.data());
    for (unsigned i = 0; i < count; ++i) {
        const FbParam& p = params[static_cast<size_t>(positions[i])];
        unsigned char* field = data + meta->getOffset(&st, i);
        // The flag is written for every parameter, -1 for NULL and 0 otherwise; a NULL leaves its
        // value bytes at zero.
        const short isNull = p.m_kind == FbParam::Kind::Null ? -1 : 0;
        std::memcpy(data + meta->getNullOffset(&st, i), &isNull, sizeof(isNull));
        const unsigned type = meta->getType(&st, i);
        switch (p.m_kind) {
        case FbParam::Kind::Null:
            break;
        case FbParam::Kind::Text:
        case FbParam::Kind::Blob:
            if (type == SQL_BLOB) {
                // The content is stored under the same transaction before the statement runs, and
                // the message then carries only the blob's id.
                Firebird::IBlob* blob = tr.Database().Attachment()->createBlob(&st, tr.Handle(), &blobIds[i], 0,
                                                                                nullptr);
                try {
                    constexpr int kSegment = 32768;
                    // Written in pieces because a segment's length is limited to 16 bits: 70000
                    // bytes go as 32768, 32768 and 4464. Empty bytes make a blob without segments,
                    // not a NULL.
                    for (int at = 0; at < p.m_bytes.size(); at += kSegment) {
                        const int len = qMin(kSegment, static_cast<int>(p.m_bytes.size()) - at);
                        blob->putSegment(&st, static_cast<unsigned>(len), p.m_bytes.constData() + at);
                    }
                    blob->close(&st);
                } catch (...) {
                    blob->release();
                    throw;
                }
                std::memcpy(field, &blobIds[i], sizeof(ISC_QUAD));
            } else if (type == SQL_TEXT) {
                std::memcpy(field, p.m_bytes.constData(), static_cast<size_t>(p.m_bytes.size()));
            } else {
                const auto len = static_cast<unsigned short>(p.m_bytes.size());
                std::memcpy(field, &len, sizeof(len));
                std::memcpy(field + 2, p.m_bytes.constData(), len);
            }
            break;
        case FbParam::Kind::BlobStream: {
            Firebird::IBlob* blob = tr.Database().Attachment()->createBlob(&st, tr.Handle(), &blobIds[i], 0, nullptr);
            try {
                char segment[32768];
                for (;;) {
                    const qint64 n = p.m_device->read(segment, sizeof(segment));
                    // Throwing here, before the statement is executed, means that a file which
                    // cannot be read to its end does not leave a row with half its content.
                    if (n < 0)
                        throw FbError(QStringLiteral("%1: %2").arg(p.m_name, p.m_device->errorString()), 0, 0);
                    if (n == 0)
                        break;
                    blob->putSegment(&st, static_cast<unsigned>(n), segment);
                }
                blob->close(&st);
            } catch (...) {
                blob->release();
                throw;
            }
            std::memcpy(field, &blobIds[i], sizeof(ISC_QUAD));
            break;
        }
        case FbParam::Kind::Int:
        case FbParam::Kind::Money: {
            // Both kinds send the plain integer; the scale set in the metadata above tells them
            // apart.
            const ISC_INT64 v = p.m_int;
            std::memcpy(field, &v, sizeof(v));
            break;
        }
        case FbParam::Kind::Double:
            std::memcpy(field, &p.m_double, sizeof(double));
            break;
        case FbParam::Kind::Date: {
            const ISC_DATE d = toIscDate(p.m_date);
            std::memcpy(field, &d, sizeof(d));
            break;
        }
        case FbParam::Kind::DateTime: {
            ISC_TIMESTAMP ts;
            ts.timestamp_date = toIscDate(p.m_date);
            ts.timestamp_time = toIscTime(p.m_time);
            std::memcpy(field, &ts, sizeof(ts));
            break;
        }
        }
    }
}

// Only parses the text, so the transaction need not be active yet. It is held by reference and
// must outlive the query.
FbQuery::FbQuery(FbTransaction& tr, const QString& sql)
    : m_tr(tr)
    , m_impl(std::make_unique<Impl>())
{
    SetSQL(sql);
}

FbQuery::~FbQuery()
{
    m_impl->unprepare();
}

void FbQuery::SetSQL(const QString& sql)
{
    // Comes before the parse, because the prepared statement and its fields belong to the old
    // text.
    m_impl->unprepare();
    m_sql = sql;
    m_impl->parse(m_sql);
}

void FbQuery::AddLine(const QString& line)
{
    // Parses the whole text again and loses the values bound so far, so bind after the last line.
    // The line break also ends a "--" comment in the line before.
    SetSQL(m_sql.isEmpty() ? line : m_sql + QLatin1Char('\n') + line);
}

// The reference holds until the text changes.
FbParam& FbQuery::ParamByName(const QString& name)
{
    const int index = m_impl->findParam(name);
    if (index < 0)
        throw FbError(QStringLiteral("Parameter %1 not found.").arg(name), 0, 0);
    return m_impl->params[static_cast<size_t>(index)];
}

void FbQuery::Bind(std::initializer_list<std::pair<const char*, FbBindValue>> values)
{
    // Applied in order, so when a name is not found, the values before it are already set.
    for (const auto& [name, value] : values)
        value.ApplyTo(ParamByName(QLatin1String(name)));
}

void FbBindValue::ApplyTo(FbParam& p) const
{
    struct Apply
    {
        // The visitor picks a setter by the type held. The wrapper types keep apart what would
        // otherwise look the same: a bare 125000 goes in as that integer, and a MoneyValue of
        // 125000 as 12.5.
        FbParam& p;
        void operator()(const QString& v) const { p.SetString(v); }
        void operator()(qint64 v) const { p.SetInteger(v); }
        void operator()(const QDate& v) const { p.SetDate(v); }
        void operator()(const QDateTime& v) const { p.SetDateTime(v); }
        void operator()(const MoneyValue& v) const { p.SetMoney(v.v); }
        void operator()(const BlobValue& v) const { p.SetBlob(v.v); }
        void operator()(const BytesValue& v) const { p.SetBytes(v.v); }
    };
    std::visit(Apply{p}, m_value);
}

// Counts distinct parameters from 0, not the "?" marks: ":A, :B, :A" has the indexes 0 and 1.
FbParam& FbQuery::Param(int index)
{
    if (index < 0 || index >= ParamCount())
        throw FbError(QStringLiteral("Parameter index %1 out of range.").arg(index), 0, 0);
    return m_impl->params[static_cast<size_t>(index)];
}

int FbQuery::ParamCount() const
{
    return static_cast<int>(m_impl->params.size());
}

void FbQuery::Prepare()
{
    if (!m_tr.InTransaction())
        throw FbError(notActive(), 0, 0);
    Impl& d = *m_impl;
    // A statement belongs to the connection that made it. After a reconnect the number differs,
    // and the statement is prepared again with the bound values still in place.
    if (d.statement && d.preparedOn == m_tr.Database().ConnectionNumber())
        return;
    d.unprepare();
    FbApi::Status st;
    FbApi::Call([&] {
        d.statement = m_tr.Database().Attachment()->prepare(&st, m_tr.Handle(),
                                                            static_cast<unsigned>(d.statementText.size()),
                                                            d.statementText.constData(), 3,
                                                            Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        d.preparedOn = m_tr.Database().ConnectionNumber();
        d.statementType = d.statement->getType(&st);
        d.inMeta = d.statement->getInputMetadata(&st);
        d.outMeta = d.statement->getOutputMetadata(&st);
        const unsigned count = d.outMeta->getCount(&st);
        d.row.tr = &m_tr;
        d.row.columns.resize(count);
        // Allocated once here; each fetch overwrites it, so no row costs an allocation.
        d.row.buffer.assign((d.outMeta->getMessageLength(&st) + 7) / 8, 0);
        d.fields.resize(count);
        for (unsigned i = 0; i < count; ++i) {
            FbField::Impl::Column& c = d.row.columns[i];
            c.type = d.outMeta->getType(&st, i);
            c.scale = d.outMeta->getScale(&st, i);
            c.length = d.outMeta->getLength(&st, i);
            c.offset = d.outMeta->getOffset(&st, i);
            c.nullOffset = d.outMeta->getNullOffset(&st, i);
            c.subType = static_cast<unsigned>(d.outMeta->getSubType(&st, i));
            const char* alias = d.outMeta->getAlias(&st, i);
            FbField& f = d.fields[i];
            // The alias is the name a caller sees in the SQL; a column without one goes by its own
            // field name.
            f.m_name = Cp932::ToUnicode(QByteArray(alias && *alias ? alias : d.outMeta->getField(&st, i)));
            f.m_impl = &d.row;
            f.m_index = i;
        }
    });
    // bindInput looks up positions by the engine's parameter index, so the two counts must agree.
    // They differ when the engine and parse() read the text differently.
    if (d.inMeta && FbApi::Call([&] { return d.inMeta->getCount(&st); }) != d.positions.size()) {
        d.unprepare();
        throw FbError(QStringLiteral("The statement's parameters do not match its text."), 0, 0);
    }
}

void FbQuery::Open()
{
    Close();
    Prepare();
    // Checked before anything runs, so an UPDATE opened by mistake is refused without changing
    // data.
    if (m_impl->fields.empty())
        throw FbError(QStringLiteral("The statement returns no rows."), 0, 0);
    ExecQuery();
}

void FbQuery::ExecQuery()
{
    // A cursor left from an earlier run is closed before the same statement runs again. The
    // statement itself stays prepared, which makes repeated runs with new values cheap.
    Close();
    Prepare();
    Impl& d = *m_impl;
    FbApi::Status st;
    FbApi::Call([&] {
        Firebird::IMessageMetadata* inMeta = nullptr;
        std::vector<std::uint64_t> inBuffer;
        d.bindInput(m_tr, inMeta, inBuffer);
        // The converted parameter description is made anew for each run and is released even when
        // the execution throws.
        struct Release { Firebird::IMessageMetadata* m; ~Release() { m->release(); } } releaseMeta{inMeta};
        const bool selectable = (d.statementType == isc_info_sql_stmt_select
                                 || d.statementType == isc_info_sql_stmt_select_for_upd)
                                && !d.fields.empty();
        if (selectable) {
            d.cursor = d.statement->openCursor(&st, m_tr.Handle(), inMeta, inBuffer.data(), d.outMeta, 0);
            d.active = true;
            // The first row is fetched at once, so fields can be read right after Open(), and
            // Eof() is already true for an empty result.
            d.eof = d.cursor->fetchNext(&st, d.row.data()) == Firebird::IStatus::RESULT_NO_DATA;
            d.row.hasRow = !d.eof;
            d.rowsAffected = 0;
        } else {
            // Without a cursor, the output row, if the statement has one, lands directly in the
            // buffer the fields read.
            d.statement->execute(&st, m_tr.Handle(), inMeta, inBuffer.data(), d.outMeta,
                                 d.fields.empty() ? nullptr : d.row.data());
            // EXECUTE PROCEDURE (and INSERT ... RETURNING) give one row
            d.active = !d.fields.empty();
            // With a returned row Eof() is false until Next() is called, so the usual loop over
            // rows runs exactly once.
            d.eof = d.fields.empty();
            d.row.hasRow = !d.fields.empty();
            d.rowsAffected = static_cast<int>(d.statement->getAffectedRecords(&st));
        }
    });
}

void FbQuery::Close()
{
    m_impl->closeCursor();
}

bool FbQuery::Active() const
{
    return m_impl->active;
}

bool FbQuery::Eof() const
{
    return m_impl->eof;
}

void FbQuery::Next()
{
    Impl& d = *m_impl;
    // Also covers a query that is closed or was never run, since eof is true then.
    if (d.eof)
        return;
    if (!d.cursor) {
        d.eof = true; // the single row of an executed statement
        return;
    }
    FbApi::Status st;
    FbApi::Call([&] {
        // a row past the end leaves the buffer as it was: the fields keep the last row
        d.eof = d.cursor->fetchNext(&st, d.row.data()) == Firebird::IStatus::RESULT_NO_DATA;
    });
}

int FbQuery::RowsAffected() const
{
    return m_impl->rowsAffected;
}

int FbQuery::FieldCount() const
{
    return static_cast<int>(m_impl->fields.size());
}

// The same object serves every row and shows the new values after Next(). It stays valid until the
// text changes or the statement is prepared again.
FbField& FbQuery::Field(int index)
{
    if (index < 0 || index >= FieldCount())
        throw FbError(QStringLiteral("Field index %1 out of range.").arg(index), 0, 0);
    return m_impl->fields[static_cast<size_t>(index)];
}

FbField& FbQuery::FieldByName(const QString& name)
{
    FbField* f = FindField(name);
    if (!f)
        throw FbError(QStringLiteral("Field %1 not found.").arg(name), 0, 0);
    return *f;
}

FbField* FbQuery::FindField(const QString& name)
{
    Impl& d = *m_impl;
    // Remembers each spelling asked for, so the scan that ignores case runs once per spelling and
    // not once per row. Names that are not found are not remembered.
    const auto known = d.fieldBySpelling.constFind(name);
    if (known != d.fieldBySpelling.constEnd())
        return &d.fields[static_cast<size_t>(*known)];
    // When two columns share a name, the first one wins; the others can be reached only through
    // Field(). Before Prepare there are no fields, and the result is null.
    for (size_t i = 0; i < d.fields.size(); ++i) {
        if (d.fields[i].m_name.compare(name, Qt::CaseInsensitive) == 0) {
            d.fieldBySpelling.insert(name, static_cast<int>(i));
            return &d.fields[i];
        }
    }
    return nullptr;
}

qint64 FbGenId(FbTransaction& tr, const QString& generator, qint64 step)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
    if (!identifier.match(generator).hasMatch())
        throw FbError(QStringLiteral("Invalid generator name: %1").arg(generator), 0, 0);
    // A generator's name cannot be a parameter, so it is put into the text, after the pattern
    // above has checked it. The engine does not take the step back on a rollback, and a step of 0
    // reads the current value.
    FbQuery q(tr, QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(generator).arg(step));
    q.Open();
    return q.Field(0).AsInt64();
}

// Sends the text as it stands, without parse(): in a procedure or trigger body ":NAME" is a
// variable and must not become a "?". It takes no parameters, returns no rows and leaves the
// commit to the caller.
void FbExecuteDefinition(FbTransaction& tr, const QString& sql)
{
    if (!tr.InTransaction())
        throw FbError(notActive(), 0, 0);
    const QByteArray text = Cp932::FromUnicode(sql);
    FbApi::Status st;
    FbApi::Call([&] {
        tr.Database().Attachment()->execute(&st, tr.Handle(), static_cast<unsigned>(text.size()), text.constData(), 3,
                                            nullptr, nullptr, nullptr, nullptr);
    });
}
