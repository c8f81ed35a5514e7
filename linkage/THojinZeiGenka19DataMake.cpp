#include "linkage/THojinZeiGenka19DataMake.h"

#include <optional>

#include <QtDebug>

#include "core/FbErrorLog.h"
#include "linkage/EDataExportError.h"
#include "linkage/Hj19Values.h"
#include "linkage/THj19Asset.h"
#include "linkage/THj19TextRows.h"
#include "core/MessageHook.h"
#include "core/TACCINF.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/Cp932.h"

using enum THj19Column;

namespace {

constexpr int kTeigaku = 1, kTeiritu = 2, kLease = 3, kKintou = 4, kShougaku = 5, kIkkatu = 6;

const QString kJoin = QStringLiteral("INNER JOIN KAMOKUMST K ON (KS.KCODE=K.KCODE)");
const QString kOrder = QStringLiteral("ORDER BY KS.KANRI,KS.REC");
const QString kAssetTable = QStringLiteral("KS_SISAN");

// The date value 0 of the suite's calendar: an acquisition date never entered.
const QDate kDayZero {1899, 12, 30};

bool isMoney(THj19Column c)
{
    switch (c) {
    case SYOUKIKANSTR:
    case SYOUKIKANEND:
    case TAIYOUYY:
    case ISINPKAITEISYUTOKUKAGAKU:
    case TEIRITU250:
    case TEIRITU200:
        return false;
    default:
        return true;
    }
}

// The result set's field of each column the value rules read; nullptr when the
// column is absent (the asset then reports it when a rule needs it).
struct ColumnFields
{
    explicit ColumnFields(FbQuery& q)
        : kanri(q.FindField(QStringLiteral("KANRI"))), rec(q.FindField(QStringLiteral("REC")))
    {
        for (int i = 0; i < kHj19ColumnCount; ++i)
            fields[static_cast<size_t>(i)] = q.FindField(THj19Asset::ColumnName(static_cast<THj19Column>(i)));
    }

    // Text that is no Shift_JIS (bytes another tool wrote) ends the export with the field,
    // the bytes and the asset named; the name is shown as far as it can be read, and the
    // management and record numbers find the asset when its name cannot.
    void read(THj19Asset& a) const
    {
        QString badField;
        QByteArray badBytes;
        for (int i = 0; i < kHj19ColumnCount; ++i) {
            const FbField* f = fields[static_cast<size_t>(i)];
            if (!f)
                continue;
            const auto c = static_cast<THj19Column>(i);
            if (c == KNAME || c == MEISYOU) {
                const QByteArray bytes = f->AsBytes();
                QString text;
                QByteArray bad;
                if (!Cp932::TryToUnicode(bytes, text, &bad) && badField.isEmpty()) {
                    badField = f->FieldName();
                    badBytes = bad;
                }
                a.SetText(c, text);
            } else if (c == SYUTODATE) {
                const QDate d = f->AsDate();
                a.SetDate(c, d == kDayZero ? QDate() : d); // day 0 is empty, as NULL is
            } else {
                a.SetNumber(c, isMoney(c) ? f->AsMoney() : f->AsInt64());
            }
        }
        if (!badField.isEmpty()) {
            const QString name = a.Has(MEISYOU) ? a.Text(MEISYOU) : QString();
            const QString kanriText = kanri ? kanri->AsString().trimmed() : QString();
            const QString recText = rec ? QString::number(rec->AsInt64()) : QString();
            throw EDataExportError(
                QStringLiteral("資産名「%1」（管理番号「%2」、レコード番号 %3）の項目 %4 のバイト「%5」は Shift_JIS で読めません。")
                    .arg(name, kanriText, recText, badField, QString::fromLatin1(badBytes.toHex(' ').toUpper())),
                7, QStringLiteral("資産名:%1").arg(name));
        }
    }

    std::array<FbField*, kHj19ColumnCount> fields {};
    FbField* kanri; // nullptr when the table lacks the column
    FbField* rec;
};

} // namespace

THojinZeiGenka19DataMake::THojinZeiGenka19DataMake(FbTransaction& accTransaction, const TACCINF& acc)
    : m_tr(accTransaction), m_acc(acc)
{
}

THojinZeiGenka19DataMake::~THojinZeiGenka19DataMake() = default;

QString THojinZeiGenka19DataMake::SelectLine(const QSet<QString>& tableColumns)
{
    QStringList columns;
    for (int i = 0; i < kHj19ColumnCount; ++i) {
        const QString name = THj19Asset::ColumnName(static_cast<THj19Column>(i));
        if (static_cast<THj19Column>(i) != KNAME && tableColumns.contains(name))
            columns << QStringLiteral("KS.") + name;
    }
    for (const char* key : {"KANRI", "REC"}) // only to name an asset that cannot be read
        if (tableColumns.contains(QLatin1String(key)))
            columns << QStringLiteral("KS.") + QLatin1String(key);
    columns << QStringLiteral("K.KNAME");
    return QStringLiteral("SELECT %1 FROM KS_SISAN KS").arg(columns.join(u','));
}

int THojinZeiGenka19DataMake::Make(TXmlSaveDoc& doc)
{
    m_status = stNoAsset;
    m_doc = &doc;
    m_data = {};
    m_sheetGroup = 0;
    m_held = std::make_unique<THj19TextRows>();
    m_hasIkkatu = false;
    std::optional<FbTransactionGuard> tr;
    QString failure;
    try {
        tr.emplace(m_tr); // starts the transaction only when it is idle
        m_select = SelectLine(tableColumns());
        m_data = doc.AddChild({}, QStringLiteral("DATA"));
        m_lineName = doc.PrepareName(QStringLiteral("line"));
        MakeTeigaku();
        MakeTeiritu();
        MakeKintou();
        MakeShougaku();
        MakeIkkatu();
        MakeLease();
        writeHeldGroups();
        tr->Commit();
    } catch (const FbError& e) {
        failure = QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ｴﾗｰ\r") + e.Message();
    } catch (const std::exception& e) { // EDataExportError, a missing column, anything else
        failure = QStringLiteral("例外エラー\r") + ExceptionText(e);
    }
    m_held.reset();
    if (!failure.isEmpty()) {
        if (!m_data.IsNull())
            doc.Remove(m_data);
        // The builders only read: ending the transaction cannot lose work, and a
        // connection that is gone is reported by the box below.
        try {
            if (tr)
                tr->Commit();
        } catch (const FbError& e) {
            qWarning().noquote() << "THojinZeiGenka19DataMake.Make: commit after a failure:" << e.Message();
        }
        ShowMessageBox(failure + QStringLiteral("\r\r"), TMsgDlgType::mtError);
        m_status = stFailed;
    }
    m_doc = nullptr;
    return m_status;
}

void THojinZeiGenka19DataMake::MakeTeigaku()
{
    build(kTeigaku, 1, true, Sink::Document, [this](const THj19Asset& a) { return Hj19Values::Teigaku(a, m_acc); });
}

void THojinZeiGenka19DataMake::MakeTeiritu()
{
    build(kTeiritu, 2, true, Sink::Document, [this](const THj19Asset& a) { return Hj19Values::Teiritu(a, m_acc); });
}

void THojinZeiGenka19DataMake::MakeKintou()
{
    build(kKintou, 3, true, Sink::Held, Hj19Values::Kintou);
}

void THojinZeiGenka19DataMake::MakeShougaku()
{
    // Only the assets acquired within the fiscal year, both days included.
    FbQuery q(m_tr);
    q.AddLine(m_select);
    q.AddLine(kJoin);
    q.AddLine(QStringLiteral("WHERE (KS.GSHOUHOU=5)"));
    q.AddLine(QStringLiteral("AND (KS.SYUTODATE>=:KIKAN1 AND KS.SYUTODATE<=:KIKAN2)"));
    q.AddLine(kOrder);
    q.Bind({{"KIKAN1", m_acc.KISHU}, {"KIKAN2", m_acc.KIMATU}});
    readAll(q, kShougaku, true, Sink::Held, Hj19Values::Shougaku);
}

void THojinZeiGenka19DataMake::MakeIkkatu()
{
    qint64 sum = 0;
    const qsizetype before = m_held->Count();
    build(kIkkatu, 4, false, Sink::Held, [&sum](const THj19Asset& a) {
        sum += a.Number(KISOKIN);
        return Hj19Values::Ikkatu(a);
    });
    m_hasIkkatu = m_held->Count() > before;
    m_toki = m_hasIkkatu ? Hj19Values::Toki(sum, m_acc.SDAI_HASUU1) : QStringList();
}

void THojinZeiGenka19DataMake::MakeLease()
{
    build(kLease, 6, true, Sink::Document, Hj19Values::Lease);
    if (m_sheetGroup != kLease)
        return;
    const TXmlSaveDoc::Node other = m_doc->AddChild(m_sheet, RecordName(kLease, 1));
    for (const QString& name : Hj19Layout::LeaseOtherNames())
        m_doc->AddChildValue(other, name, {}, {}, {});
}

void THojinZeiGenka19DataMake::build(int group, int method, bool checkDate, Sink sink, const ValueRule& rule)
{
    FbQuery q(m_tr);
    q.AddLine(m_select);
    q.AddLine(kJoin);
    q.AddLine(QStringLiteral("WHERE KS.GSHOUHOU=%1").arg(method));
    q.AddLine(kOrder);
    readAll(q, group, checkDate, sink, rule);
}

void THojinZeiGenka19DataMake::readAll(FbQuery& q, int group, bool checkDate, Sink sink, const ValueRule& rule)
{
    q.Open();
    const ColumnFields fields(q);
    while (!q.Eof()) {
        THj19Asset a;
        fields.read(a);
        if (checkDate && !a.Date(SYUTODATE).isValid())
            throw EDataExportError(QStringLiteral("取得年月が設定されていません。"), 4,
                                   QStringLiteral("資産名:%1").arg(a.Text(MEISYOU)));
        if (sink == Sink::Document)
            writeRecord(group, rule(a));
        else
            m_held->Append(group, rule(a));
        m_status = stRowsFound;
        q.Next();
    }
    q.Close();
}

// The asset table's column names, from the database's own catalogue.
QSet<QString> THojinZeiGenka19DataMake::tableColumns()
{
    FbQuery q(m_tr, QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME=:TABLE_NAME"));
    q.Bind({{"TABLE_NAME", kAssetTable}});
    q.Open();
    QSet<QString> names;
    for (FbField& f = q.Field(0); !q.Eof(); q.Next())
        names.insert(f.AsString().trimmed());
    q.Close();
    return names;
}

// One record under the group's sheet; the sheet is opened by the group's first record.
void THojinZeiGenka19DataMake::writeRecord(int group, const QStringList& texts)
{
    if (m_sheetGroup != group) {
        m_sheet = m_doc->AddChild(m_data, SheetName(group));
        m_sheetGroup = group;
        m_line = 0;
        m_recordName = m_doc->PrepareName(RecordName(group, 0));
        m_childNames.clear();
        for (const QString& name : Hj19Layout::ChildNames(group))
            m_childNames.push_back(m_doc->PrepareName(name));
    }
    const TXmlSaveDoc::Node r = m_doc->AddChild(m_sheet, m_recordName, QString::number(++m_line), m_lineName);
    for (size_t k = 0; k < m_childNames.size(); ++k)
        m_doc->AddChildValue(r, m_childNames[k], texts.at(static_cast<qsizetype>(k)));
}

// Groups 4, 5 and 6 in the order they were read, then the closing record of group 6.
void THojinZeiGenka19DataMake::writeHeldGroups()
{
    int group = 0;
    QStringList texts;
    while (m_held->Next(group, texts))
        writeRecord(group, texts);
    if (!m_hasIkkatu)
        return;
    const TXmlSaveDoc::Node toki = m_doc->AddChild(m_sheet, RecordName(kIkkatu, 1));
    const QStringList& names = Hj19Layout::TokiNames();
    for (qsizetype k = 0; k < names.size(); ++k)
        m_doc->AddChildValue(toki, names.at(k), {}, {}, m_toki.at(k));
}
