#pragma once
// Writes and reads the description dictionary (classes TEKDICTI, entries TEKDIC) and the
// customer dictionary (TORDICTI, TORDIC) of an accounting database as the text file kind
// "摘要・取引先辞書設定". An import replaces the target's entries, gives its classes the
// file's names by position (never creating classes) and resolves each entry's accounts in
// the target's account set (KAMOKU_VIEW) of the facility.
// Documented routines: Create, Reset, SetFileVer, ExportJisyo, ImportJisyo, CountRecords.
//
// The caller sets DicKind, AllSCode (and SCode when it is off), binds the database and
// transaction, sets the version with SetFileVer and calls ExportJisyo or ImportJisyo.
// A database error goes to the error log (context "TJisyoLoader.<routine>") and is raised
// again; a transaction is ended only when the loader started it.

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

#include "exchange/dictionary/TBaseLoader.h"

struct TKamokuCodeRec
{
    QString KCODE;
    QString USERCODE;
    QString HCODE;
    QString BCODE;
    int Value1 = 0;
    int Value2 = 0;
};

class TJisyoLoader : public TBaseLoader
{
public:
    TJisyoLoader();

    // Record kinds this loader writes: description class and entry, customer class and entry.
    QString TekClassKind, TekEntryKind, TorClassKind, TorEntryKind;
    QString SCode;         // the facility loaded when AllSCode is off
    quint8 DicKind = 0;    // 0 both dictionaries, 1 description only, 2 customer only
    bool AllSCode = true;  // every facility
    QStringList ClassMap;  // "<file CREC>-<facility>=<target CREC>"
    // Texts go into the file as the reader reads a quoted field and come back as they were
    // ('"', "''" and tabs kept; only line breaks, which end a record, are dropped), instead
    // of through EncodeText/DecodeText. For a file that this program alone writes and reads.
    bool KeepTexts = false;
    // The entries of the last import whose class the target lacks, each named by its
    // dictionary, class and reading ("摘要辞書、分類「仕入」、読み「ｼｲﾚ」").
    QStringList SkippedEntries;

    void Reset();
    // "1.1" writes accounts by user code (kinds 202/302); any other version by internal
    // code (201/301).
    void SetFileVer(const QString& version);
    // False only for a blank file name.
    bool ExportJisyo(const QString& fileName);
    // False for a blank file name, an empty file, a header that does not fit, or a file
    // without a record of the chosen dictionaries. A class or entry line with another
    // number of fields than its kind has raises an error naming the line and its entry,
    // before anything is changed. Codes are resolved in the order of the version the file
    // names. An entry whose class the target lacks is skipped and named in SkippedEntries.
    bool ImportJisyo(const QString& fileName);
    int CountRecords() override;

private:
    struct Dictionary; // the table names and record kinds of one dictionary
    struct Account
    {
        QString kcode, hcode, bcode; // empty: NULL
    };

    bool description() const { return DicKind == 0 || DicKind == 1; }
    bool customer() const { return DicKind == 0 || DicKind == 2; }
    void exportDictionary(const Dictionary& dic);
    void checkFieldCounts();
    void importDictionary(const Dictionary& dic);
    void prepareClasses(const Dictionary& dic);
    void importClass(const Dictionary& dic, const QStringList& f, const QString& scode, int position);
    void importEntry(const Dictionary& dic, const QStringList& f, const QString& scode);
    void loadCodeCache(const QString& scode);
    Account resolve(const QString& kind, const QString& code, const QString& hcode, const QString& bcode) const;
    QString facilityOf(const QStringList& f) const;
    QString encoded(const QString& text) const;
    QString decoded(const QString& text) const;
    void indexFileClasses();
    QString entryName(const QStringList& f) const;

    std::vector<TKamokuCodeRec> m_codeCache;
    QString m_codeCacheSCode;
    bool m_codeCacheLoaded = false;
    QHash<QString, QString> m_fileClassNames; // "<class kind>-<CREC>-<facility>" -> the file's class name
};
