#pragma once
// The MySQL dump of the open data set for the management-analysis cloud service:
// one script that drops and recreates the target database, creates the tables from
// the data template, fills them table by table (rows streamed, UTF-8) and creates
// the indexes from the index template.
// Documented routines: Create, DatabaseName, DumpFile, WriteDump, FormatFieldValue,
// EscapeQuote, ToUtf8, FormatDateValue, ColorToRgbText.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "exchange/cloud/CloudColumnRanges.h"

class FbField;
class AtomicFile;
class FbQuery;
struct TDumpTable;

// The dump stopped by its Cancelled.
class EDumpCancelled : public std::runtime_error
{
public:
    EDumpCancelled() : std::runtime_error("cancelled") {}
};

class TWebDbSqlDump
{
public:
    // Fixes every field from the environment record and the company information as
    // they stand now.
    TWebDbSqlDump();
    ~TWebDbSqlDump();
    TWebDbSqlDump(const TWebDbSqlDump&) = delete;
    TWebDbSqlDump& operator=(const TWebDbSqlDump&) = delete;

    QString DatabaseName; // the target database; empty: WriteDump writes nothing
    // Asked at every table and every thousand rows; true stops the dump: WriteDump gives
    // false and shows nothing.
    std::function<bool()> Cancelled;
    const QString& DumpFile() const { return FDumpFile; }

    // True: the file is complete and closed. False: no database name, or a failure
    // after the file was opened (shown), among them a value the cloud's column cannot
    // hold (named by table, column and row: the cloud would stop loading there) and a
    // write the disk refused (told with the system's reason). The file is written through
    // a temporary one: after a failure or a cancel no dump is left, not even an older one.
    // Throws std::runtime_error when the file cannot be opened.
    bool WriteDump();

    // The value kinds of a column of the current row.
    static QString FormatFieldValue(const FbField& field, const QString& kind);
    // The same for a value already read: null, its plain text and its date-time.
    static QString FormatValue(bool isNull, const QString& plain, const QDateTime& value, const QString& kind);
    static QString FormatDateValue(const QString& kind, const QDateTime& value);
    static QString EscapeQuote(const QString& text);
    static QString ColorToRgbText(int32_t color);
    static QByteArray ToUtf8(const QString& text);

    // Fields (documented names).
    QString FDataVersion;
    QString FDumpFileName = QStringLiteral("qxacc.sql");
    QString FDataTemplateFile;
    QString FIndexTemplateFile;
    QString FDumpFile;
    uint16_t FLevelNo = 200;
    int32_t FRowsPerInsert = 100;

private:
    bool is802() const;
    // Every byte goes through put; the bytes reach the file a megabyte at a time.
    void put(const QByteArray& bytes);
    void flushOut();
    void writeLine(const QByteArray& line);
    void writeText(const QString& line) { writeLine(line.toUtf8()); }
    void writeTemplate(const QString& path);
    void writeTable(const TDumpTable& table);
    void writeRows(const TDumpTable& table);
    QString selectText(const TDumpTable& table) const;
    QString rowText(const TDumpTable& table, FbQuery& query, qint64 rowNumber) const;
    void checkRange(const TDumpTable& table, size_t column, const QString& value, FbQuery& query,
                    qint64 rowNumber) const;
    // The values of the columns that name a row (TDumpTable::key), null as a null string.
    static QStringList rowKey(const TDumpTable& table, FbQuery& query);
    static QString rowKeyText(const TDumpTable& table, const QStringList& key, qint64 rowNumber);
    static QString unreadableText(const TDumpTable& table, FbQuery& query, qint64 rowNumber, const QString& error);
    void stopWhenCancelled() const;
    void writeSettingsRows();
    void addDefaultRules();

    bool FTransWasActive = false;
    QStringList FTemplate;
    std::unique_ptr<AtomicFile> m_file;
    QByteArray m_out; // written to m_file when it reaches a megabyte, and at the end
    std::unique_ptr<CloudColumnRanges> m_ranges; // from the data template, once it is written
    std::vector<const CloudColumnRanges::Column*> m_tableRanges; // of the table being written, by column
    int m_dataKind = 0;
    int m_major = 0, m_minor = 0, m_revision = 0;
    QDateTime m_zzKishu, m_zKishu;
};
