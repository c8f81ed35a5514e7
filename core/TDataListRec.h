#pragma once
// One row of the data-set catalogue and a row with its distributed children.
// Carries: TDataListRec, TDataSentakuRec, the array types, MakeDataPath,
// fnGetDataStatusText and the row-kind and free-area rules the catalogue shares.
//
// Paths are held in the host's form; a date the suite stores as 0 (1899-12-30, or
// NULL in the table) is kZeroDate here, so a row written back keeps its stored value.

#include <QDate>
#include <QString>

#include <cstdint>
#include <vector>

struct TDataListRec
{
    int32_t REC = 0;         // row number, also the four-digit folder number
    int32_t ROWNO = 0;       // number of a distributed child; 0 in a parent row
    int32_t GROUPID = 0;     // operator group; always the environment's on read
    QString DATACODE;
    QString ENTTEXT;         // data name; empty for a free local row
    QString SHOUGOU;         // company trade name
    int32_t NENDO = 0;       // fiscal-year number
    QString KIKANTEXT;       // era text of KISHU-KIMATU
    QDate KISHU;             // first day of the fiscal year
    QDate KIMATU;            // last day of the fiscal year
    int32_t NETDRIVE = 0;    // 1: the data set's home is a shared server
    QString PASNAME;         // stored data path
    QString DATAPATH;        // the data set's folder on this computer (MakeDataPath)
    int32_t DATATYPE = 0;
    int32_t CODETYPE = 0;
    int32_t DATALOCK = 0;    // log-in code of the operator holding a data lock, 0 none
    int32_t KYOYULOCK = 0;   // 1: taken out of the shared server by this operator
    int32_t TANTOU = 0;      // person in charge
    int32_t VER_MAJOR = 0, VER_MINOR1 = 0, VER_MINOR2 = 0;
    QString VER_TEXT;
    int32_t UPDATE_LOCK = 0;
    uint8_t GASSAN = 0;      // consolidation kind: 0, 1, 2 parents; 10 a distributed child
    QString DISPNAME;        // ENTTEXT, or "NN " + ENTTEXT for a numbered child
    uint8_t DATA_STATUS = 0; // 1: found damaged
    QString YOBI1, YOBI2, YOBI3;
    // Set by a list read that met text which is no Shift_JIS (written by another tool): the
    // column and its bytes, as the database layer names them. Such a row is shown with that
    // said and offers nothing: its texts are no true copy of what is stored.
    QString UNREADABLE;
};

using TDataListArray = std::vector<TDataListRec>;

struct TDataSentakuRec : TDataListRec
{
    int32_t CHILDCOUNT = 0;
    TDataListArray CHILDREN;
};

using TDataSentakuRecArray = std::vector<TDataSentakuRec>;
using TDataSentakuRecDispArray = std::vector<int32_t>;

// The suite's date 0 (1899-12-30).
inline const QDate kZeroDate{1899, 12, 30};
inline bool IsZeroDate(const QDate& d) { return !d.isValid() || d == kZeroDate; }

// Names a free shared-server area carries instead of a data name.
inline const QString kFreeAreaText = QStringLiteral("空き領域");
inline const QString kNewAreaText = QStringLiteral("新しい領域");
inline bool IsFreeAreaName(const QString& entText) { return entText == kFreeAreaText || entText == kNewAreaText; }

constexpr uint8_t kGassanChild = 10;
// 0, 1 and 2 are parent rows; 1 and 2 may have distributed children.
inline bool IsParentKind(int gassan) { return gassan == 0 || gassan == 1 || gassan == 2; }
inline bool IsConsolidatingKind(int gassan) { return gassan == 1 || gassan == 2; }

// The data folder of the row (sets DATAPATH): PASNAME without a trailing separator, or
// for a shared-server row the working copy SYSDIR/%.4d (a child: SYSDIR/%.4d/<last part>).
void MakeDataPath(TDataListRec& rec);
// The folder MakeDataPath would set, the record left as it is.
QString DataPathOf(const TDataListRec& rec);

// The catalogue table that lists a data folder in the server modes: the standard data place's
// folders lie in its "data" folder (DATALIST); every other data place is listed in DATALIST_EX.
QString CatalogueTableOfFolder(const QString& folder);

// Status text of a data set's information-file status code.
void fnGetDataStatusText(int code, QString& text);

// The log-in code in an operator number (group * 10000 + code). A group of 0 has no
// group part: the number is the code itself.
int32_t LoginCodeOfOpNo(int32_t opNo, int32_t groupId);
