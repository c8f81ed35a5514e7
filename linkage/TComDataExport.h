#pragma once
// The export frame: which tax application and which kind of linkage data is
// written, the header values of the intermediate file, the installed suite's
// product name and version, the remembered settings of "Velkarn.ini" and the
// company values copied in by the wizard. Writes the SYSTEM and BASIC nodes.
// Documented routines: GetRegValue, ReadIniSettings, WriteIniSettings, SetSystemNode,
// SetBasicNode, Export (abstract), CompareVersionStrings.

#include <QDate>
#include <QString>

#include "platform/xml/TXmlSaveDoc.h"

class TComDataExport
{
public:
    // This program's kind and business prefix; the other linkage programs of the suite
    // pass theirs ("HJ", "SY", "UG_G", ... with "HJ21", "SY26", "ST14", ...).
    static inline const QString kKind = QStringLiteral("HJ_G");
    static inline const QString kGyoumuPrefix = QStringLiteral("HJ19");

    // Fills the fields in this order: program values, folders (creating the ini
    // folder), the product name and version from the registry, caption and
    // constants; then reads the settings file. callerFile: the calling program's file,
    // whatever its function id; "Velkarn.ini" then neither gives nor keeps the file.
    // Empty without a caller: EXPORTFILE gives the file first offered.
    TComDataExport(int functionId, const QString& callerFile, const QString& kind = kKind,
                   const QString& gyoumuPrefix = kGyoumuPrefix);
    virtual ~TComDataExport();
    TComDataExport(const TComDataExport&) = delete;
    TComDataExport& operator=(const TComDataExport&) = delete;

    // The value of the first subkey (scanned from the last) of the suite's registry key
    // whose name holds the product key and the two-digit major version; empty when none.
    static QString GetRegValue(int majorVersion, int minorVersion, const QString& valueName);
    void ReadIniSettings();
    // Writes to the settings file the values this run changed since it read or last wrote
    // them, nothing else; called when an export succeeded and when the program closes.
    void WriteIniSettings();
    // Creates the document element REPORT and SYSTEM with its children.
    void SetSystemNode(TXmlSaveDoc& doc);
    // Creates BASIC; EDataExportError 256 for a business prefix it does not know.
    void SetBasicNode(TXmlSaveDoc& doc);
    virtual void Export(TXmlSaveDoc& doc) = 0;
    // True when the installed version is above 0 and not below the required one
    // (each compared as the number "%.2d%.2d%.2d" of up to three parts).
    static bool CompareVersionStrings(const QString& installed, const QString& required);

    // Kinds "HJ" and "RC": the assignments of the statement of changes in equity, kept
    // in the data set's typed setting and handed to the tax application as "QvRendo.ini"
    // in the TEMP folder. Read after a data set is chosen (an old copy in SISETUMST.XSTR7
    // is moved into the typed setting first); written back after the export. Other kinds
    // do nothing. False after a failure, which is already logged and shown.
    bool ReadHendoSettings();
    bool WriteHendoSettings();
    QString HendoSettingsFileName() const;

    // "Velkarn.ini" in the ini folder, and its section for the kind ("" for an unknown kind).
    QString SettingsFileName() const;
    static QString SettingsSection(const QString& kind);

    // Fields, with this program's values.
    QString ProgramFileName;      // the program file's name, upper case
    QString ProgramFolder;        // with trailing separator
    QString ProgramDrive;         // no drives here: empty
    QString DataFolder;           // common application-data folder + HomeDir
    QString IniFolder;            // DataFolder + "/ini"
    // Why the settings may not be kept in IniFolder (it, or the data folder it lies in, is not
    // this account's alone: another account could plant the remembered choices); empty when
    // they may. When refused, Velkarn.ini is neither made, read nor written.
    QString SettingsRefusal;
    QString Caption;
    QString TargetName;
    QString Kind;
    int CallerFunctionId = 0;     // 0 without a caller
    QString GyoumuPrefix;
    int FormatVersion = 1;
    int FunctionId = 1;           // the caller's, or 1
    QString ConnectedProgramVer = QStringLiteral("10.0.0");
    QString ProductName;          // registry value "Product"
    QString ProductVersion;       // registry value "Version"
    QString RequiredVersion = QStringLiteral("10.0.0");
    QString TradeName;            // KOMONSAKI, then the company's SHOUGOU
    int Nendo = 0;
    QDate Kishu;                  // invalid: day 0
    QDate Kimatu;
    int Sime = 99;
    int DataPattern = 0;          // income kind of other kinds: 1 営業, 2 その他, 3 不動産, 4 農業
    // Values of other kinds.
    int RoundingSetting = 0;      // SDAI_HASUU1
    int KikanFirst = 0;           // calculation period: first and last slot, slot count
    int KikanLast = 0;
    int KikanCount = 0;
    bool TaxIncluded = false;
    bool Kanni = false;           // simplified taxation
    bool Tsumiage = false;        // accumulation method
    bool IncludeUtiwake = false;  // include breakdown information
    QString DataSetFolder;        // DATA, then the chosen data set's folder
    int DataType = 0;
    int CodeType = 0;
    int SelectionPattern = 1;     // 2 for kinds with "ST", 0 for kinds with "SY"
    QString DataVersionText;      // "10.0"
    QString DataVersionMajor;     // "10", the data-selection parameter DataVerMajor

    // The intermediate file: the caller's, or without a caller the one the file page
    // checked (until then what EXPORTFILE kept). Resolved by the wizard before it is set.
    const QString& ExportFileName() const { return m_exportFileName; }
    void SetExportFileName(const QString& name) { m_exportFileName = name; }

private:
    // DATA, KOMONSAKI and EXPORTFILE as this run read or last wrote them.
    struct SavedValues { QString data, tradeName, exportFile; };
    SavedValues m_saved;
    QString m_exportFileName;
    bool m_callerFile = false;
};
