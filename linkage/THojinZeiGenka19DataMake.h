#pragma once
// Reads the depreciable-asset register (KS_SISAN with KAMOKUMST), one depreciation
// method at a time, and writes the DATA element of the intermediate file.
// Documented routines: Make, SheetName, RecordName, MakeTeigaku, MakeTeiritu,
// MakeKintou, MakeShougaku, MakeIkkatu, MakeLease.

#include <array>
#include <functional>

#include <QStringList>

#include "linkage/Hj19Layout.h"
#include "linkage/THj19TextRows.h"

class FbQuery;
class FbTransaction;
class THj19Asset;
class TXmlSaveDoc;
struct TACCINF;

class THojinZeiGenka19DataMake
{
public:
    enum Status { stRowsFound = 1, stNoAsset = 3, stFailed = 16 };

    // Reads through the accounting transaction and the company record it is given.
    THojinZeiGenka19DataMake(FbTransaction& accTransaction, const TACCINF& acc);

    static QString SheetName(int group) { return Hj19Layout::SheetName(group); }
    static QString RecordName(int group, int index) { return Hj19Layout::RecordName(group, index); }

    // Runs the builders inside the accounting transaction (started only when idle)
    // and writes DATA under the document element. On a failure it shows the error
    // box, writes nothing and returns stFailed; stNoAsset when no row was read.
    int Make(TXmlSaveDoc& doc);

private:
    using ValueRule = std::function<QStringList(const THj19Asset&)>;

    void MakeTeigaku();
    void MakeTeiritu();
    void MakeKintou();
    void MakeShougaku();
    void MakeIkkatu();
    void MakeLease();

    // The frame every builder follows: query the method's rows in register order,
    // check the acquisition date (when asked), turn each row into texts.
    void build(int group, int method, bool checkDate, const ValueRule& rule);
    void readAll(FbQuery& q, int group, bool checkDate, const ValueRule& rule);
    void writeData(TXmlSaveDoc& doc) const;

    FbTransaction& m_tr;
    const TACCINF& m_acc;
    int m_status = stNoAsset;
    std::array<THj19TextRows, Hj19Layout::kGroupCount> m_rows;
    QStringList m_toki; // the texts of IKKATU_TOUKI
};
