#pragma once
// Reads the depreciable-asset register (KS_SISAN with KAMOKUMST), one depreciation
// method at a time, and writes the DATA element of the intermediate file.
// Documented routines: Make, SheetName, RecordName, MakeTeigaku, MakeTeiritu,
// MakeKintou, MakeShougaku, MakeIkkatu, MakeLease.
//
// The methods are read in the order 1, 2, 3, 5, 4, 6 and the groups written in the
// order 1 to 6. Groups 1 and 2 go to the document as they are read, and so does group 3
// (method 6, read last); the rows of groups 4 to 6 wait in a temporary file until group
// 3 is written. A failure takes DATA back out of the document.

#include <functional>
#include <memory>
#include <vector>

#include <QSet>
#include <QStringList>

#include "linkage/Hj19Layout.h"
#include "platform/xml/TXmlSaveDoc.h"

class FbQuery;
class FbTransaction;
class THj19Asset;
class THj19TextRows;
struct TACCINF;

class THojinZeiGenka19DataMake
{
public:
    enum Status { stRowsFound = 1, stNoAsset = 3, stFailed = 16 };

    // Reads through the accounting transaction and the company record it is given.
    THojinZeiGenka19DataMake(FbTransaction& accTransaction, const TACCINF& acc);
    ~THojinZeiGenka19DataMake();

    static QString SheetName(int group) { return Hj19Layout::SheetName(group); }
    static QString RecordName(int group, int index) { return Hj19Layout::RecordName(group, index); }

    // Runs the builders inside the accounting transaction (started only when idle)
    // and writes DATA under the document element. On a failure it shows the error
    // box, leaves nothing of DATA and returns stFailed; stNoAsset when no row was read.
    int Make(TXmlSaveDoc& doc);

    // The first line of every builder's query: the asset table's columns that the value
    // rules read, those of them the table has (TEIRITU250 and TEIRITU200 are optional;
    // another one missing fails when a row needs it), and the account name.
    static QString SelectLine(const QSet<QString>& tableColumns);

private:
    using ValueRule = std::function<QStringList(const THj19Asset&)>;
    // Where a group's rows go: straight into the document, or held until group 3 is written.
    enum class Sink { Document, Held };

    void MakeTeigaku();
    void MakeTeiritu();
    void MakeKintou();
    void MakeShougaku();
    void MakeIkkatu();
    void MakeLease();

    // The frame every builder follows: query the method's rows in register order,
    // check the acquisition date (when asked), turn each row into texts.
    void build(int group, int method, bool checkDate, Sink sink, const ValueRule& rule);
    void readAll(FbQuery& q, int group, bool checkDate, Sink sink, const ValueRule& rule);
    QSet<QString> tableColumns();
    void writeRecord(int group, const QStringList& texts);
    void writeHeldGroups();

    FbTransaction& m_tr;
    const TACCINF& m_acc;
    int m_status = stNoAsset;
    QString m_select;
    TXmlSaveDoc* m_doc = nullptr;
    TXmlSaveDoc::Node m_data;
    TXmlSaveDoc::Node m_sheet;
    int m_sheetGroup = 0;
    int m_line = 0;
    TXmlSaveDoc::Name m_recordName;
    TXmlSaveDoc::Name m_lineName;
    std::vector<TXmlSaveDoc::Name> m_childNames;
    std::unique_ptr<THj19TextRows> m_held;
    bool m_hasIkkatu = false;
    QStringList m_toki; // the texts of IKKATU_TOUKI
};
