#pragma once
// A statement on one transaction, shaped after the query components the suite
// was written against: SQL with named ":PARAM" (or positional "?") parameters,
// ParamByName, Open/ExecQuery, Eof/Next, FieldByName/FindField.
// Text crosses as Shift_JIS bytes (CP932) and is QString here.
// Money (NUMERIC(16,4)) is an int64 count of 1/10000 yen: AsMoney/SetMoney.
// Every ":NAME" outside string literals, quoted names and comments is a
// parameter (so EXECUTE BLOCK bodies with ":variable" are not supported here).

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <concepts>
#include <initializer_list>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

class FbTransaction;
class QIODevice;

class FbField
{
public:
    const QString& FieldName() const { return m_name; }
    bool IsNull() const;
    // Numbers as exact decimal text ("1234.5"), dates "yyyy/MM/dd", timestamps
    // "yyyy/MM/dd hh:mm:ss", NULL as "". CHAR text keeps the trailing blanks
    // Firebird pads it with: in the two-byte connection set a CHAR(n) arrives as
    // 2n bytes, so callers trim (fnAllTrim) as the suite always did.
    // Text that is no valid Shift_JIS (CP932) throws FbError naming the field and the bytes.
    QString AsString() const;
    QByteArray AsBytes() const;     // raw Shift_JIS text / blob bytes, NULL as empty
    // Streams a blob into `out` segment by segment, so memory stays flat for any size: the
    // bytes written (0 for NULL), or -1 when `out` refused them.
    qint64 ReadBlobTo(QIODevice& out) const;
    qint64 AsInt64() const;         // numerics scaled down (truncated), NULL as 0
    int AsInteger() const { return static_cast<int>(AsInt64()); }
    qint64 AsMoney() const;         // value x 10000 exactly for NUMERIC(*,<=4); NULL as 0
    double AsDouble() const;
    QDate AsDate() const;           // DATE or TIMESTAMP; NULL as invalid QDate
    QDateTime AsDateTime() const;   // the stored fields as a UTC date-time: no zone moves them
    bool AsBoolean() const;         // non-zero / "TRUE"

private:
    friend class FbQuery;
    struct Impl;
    qint64 AsInt64Raw() const; // the stored integer before scaling
    QString decoded(const QByteArray& sjis) const; // strict: throws FbError naming the field
    qint64 asScaled(int scale, bool roundFloat) const;
    QString m_name;
    const Impl* m_impl = nullptr;
    unsigned m_index = 0;
};

class FbParam
{
public:
    const QString& Name() const { return m_name; }
    void Clear();                               // NULL
    void SetString(const QString& v);           // converted to CP932; throws FbError for a character CP932 cannot hold
    void SetBytes(const QByteArray& sjis);      // already Shift_JIS
    void SetInteger(qint64 v);
    void SetMoney(qint64 tenThousandths);       // 1/10000 units
    void SetDouble(double v);
    void SetDate(const QDate& v);               // invalid date -> NULL
    void SetDateTime(const QDateTime& v);       // its date and time as they read, whatever its zone
    void SetBlob(const QByteArray& bytes);
    // A blob read from `in` to its end in segments when the statement runs; `in` must stay
    // open until then. A read failure throws FbError.
    void SetBlobFrom(QIODevice& in);

private:
    friend class FbQuery;
    enum class Kind { Null, Text, Int, Money, Double, Date, DateTime, Blob, BlobStream };
    QString m_name;
    int m_position = 0;                         // 1-based place among the parameters, for messages
    Kind m_kind = Kind::Null;
    QByteArray m_bytes;
    qint64 m_int = 0;
    double m_double = 0;
    QDate m_date;                               // a date-time parameter's wall-clock fields, no zone
    QTime m_time;
    QIODevice* m_device = nullptr;
};

// A value for FbQuery::Bind; its type chooses how it is bound: text, any integer, a
// date (invalid as NULL), a timestamp, or through the named makers money (1/10000
// units), a blob, or text already in Shift_JIS.
class FbBindValue
{
public:
    FbBindValue(const QString& v) : m_value(v) {}
    FbBindValue(QLatin1StringView v) : m_value(QString(v)) {}
    template <std::integral T>
    FbBindValue(T v) : m_value(static_cast<qint64>(v)) {}
    FbBindValue(const QDate& v) : m_value(v) {}
    FbBindValue(const QDateTime& v) : m_value(v) {}
    static FbBindValue Money(qint64 tenThousandths) { return FbBindValue(MoneyValue{tenThousandths}); }
    static FbBindValue Blob(const QByteArray& bytes) { return FbBindValue(BlobValue{bytes}); }
    static FbBindValue Bytes(const QByteArray& sjis) { return FbBindValue(BytesValue{sjis}); }

    void ApplyTo(FbParam& p) const;

private:
    struct MoneyValue { qint64 v; };
    struct BlobValue { QByteArray v; };
    struct BytesValue { QByteArray v; };
    using Value = std::variant<QString, qint64, QDate, QDateTime, MoneyValue, BlobValue, BytesValue>;
    explicit FbBindValue(Value v) : m_value(std::move(v)) {}
    Value m_value;
};

class FbQuery
{
public:
    explicit FbQuery(FbTransaction& tr, const QString& sql = {});
    ~FbQuery();
    FbQuery(const FbQuery&) = delete;
    FbQuery& operator=(const FbQuery&) = delete;

    // SQL text; lines added with AddLine are joined with "\n".
    void SetSQL(const QString& sql);
    void AddLine(const QString& line);
    void ClearSQL() { SetSQL({}); }
    const QString& SQL() const { return m_sql; }

    FbParam& ParamByName(const QString& name); // case-insensitive; throws FbError when absent
    // Binds each value to the parameter of that name, in order: Bind({{"REC", rec}, {"NAME", name}}).
    void Bind(std::initializer_list<std::pair<const char*, FbBindValue>> values);
    FbParam& Param(int index);                 // 0-based, in order of appearance
    int ParamCount() const;

    void Prepare();     // throws FbError
    void Open();        // runs a statement that returns rows; positions on the first
    void ExecQuery();   // runs any statement; rows (or one row of EXECUTE PROCEDURE) are readable after
    void Close();
    bool Active() const;
    bool Eof() const;
    void Next();
    int RowsAffected() const;

    int FieldCount() const;
    FbField& Field(int index);
    FbField& FieldByName(const QString& name); // throws FbError when absent
    FbField* FindField(const QString& name);   // nullptr when absent

    FbTransaction& Transaction() const { return m_tr; }

private:
    struct Impl;
    FbTransaction& m_tr;
    QString m_sql;
    std::unique_ptr<Impl> m_impl;
};

// GEN_ID(name, step) on the transaction; the generator name is checked to be an identifier.
qint64 FbGenId(FbTransaction& tr, const QString& generator, qint64 step = 1);

// Runs a statement exactly as written, with no parameters, on the transaction: the
// definition of a procedure or trigger, whose body names its own variables with a colon
// (which FbQuery would take for parameters). Throws FbError.
void FbExecuteDefinition(FbTransaction& tr, const QString& sql);
