#pragma once
// The base of the loaders of text files that open with "// " header lines: it owns the
// file's lines, writes and checks the header, quotes text values, and binds the loader's
// statements to a database and transaction (the open data set's by default).
// Documented routines: Create, SetDatabase, SetTransaction, WriteHeader, CheckHeader,
// EncodeText, DecodeText, CountRecords.
//
// The file is Shift_JIS with CR LF line ends; reading also takes a lone CR or LF.

#include <QString>
#include <QStringList>

#include "core/TMojiBunkatu.h"

class FbDatabase;
class FbTransaction;

class TBaseLoader
{
public:
    TBaseLoader(); // on the data module's accounting database and its default transaction
    virtual ~TBaseLoader() = default;
    TBaseLoader(const TBaseLoader&) = delete;
    TBaseLoader& operator=(const TBaseLoader&) = delete;

    QString FileKind;   // "// ファイル種別: " line; empty: no such line
    QString FileVer;    // "// ファイルVer : " line; empty: no such line
    bool VerCheck = true;
    QStringList Lines;  // the file's lines

    void SetDatabase(FbDatabase& db) { m_db = &db; }
    void SetTransaction(FbTransaction& tr) { m_tr = &tr; }

    // Appends the header lines (kind, version, trade name, data type, data version, date).
    void WriteHeader();
    // Whether Lines is a file of the loader's kind and, by major number, version.
    bool CheckHeader() const;
    // The version the file names in its last version line; empty without one.
    QString HeaderFileVer() const;
    // '"' as "''" (and back), after removing tab, CR and LF when asked.
    static QString EncodeText(const QString& text, bool removeControls);
    static QString DecodeText(const QString& text, bool removeControls);
    // The record lines the loader would take; 0 in the base.
    virtual int CountRecords() { return 0; }

protected:
    // The statements' transaction: the bound transaction as seen from the bound database.
    FbTransaction& transaction() const;
    // The fields of a record line (the comma rules of the file).
    QStringList fields(const QString& line);
    // Text field: quoted, a '"' in it doubled as the reader takes it; number field: bare;
    // each followed by the separator.
    static QString textField(const QString& value);
    static QString numberField(qint64 value);
    // Reads the file into Lines; throws std::runtime_error when it cannot be read.
    void loadLines(const QString& fileName);
    // Writes Lines through a temporary file; throws std::runtime_error on failure.
    void saveLines(const QString& fileName) const;

private:
    FbDatabase* m_db;
    FbTransaction* m_tr;
    TMojiBunkatu m_splitter;
};
