#include "linkage/THojinZeiGenka19DataMake.h"

#include <optional>

#include <QtDebug>

#include "linkage/EDataExportError.h"
#include "linkage/Hj19Values.h"
#include "linkage/THj19Asset.h"
#include "platform/xml/TXmlSaveDoc.h"
#include "core/MessageHook.h"
#include "core/TACCINF.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

using enum THj19Column;

namespace {

constexpr int kTeigaku = 1, kTeiritu = 2, kLease = 3, kKintou = 4, kShougaku = 5, kIkkatu = 6;

const QString kSelect = QStringLiteral("SELECT KS.*,K.KNAME FROM KS_SISAN KS");
const QString kJoin = QStringLiteral("INNER JOIN KAMOKUMST K ON (KS.KCODE=K.KCODE)");
const QString kOrder = QStringLiteral("ORDER BY KS.KANRI,KS.REC");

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
    {
        for (int i = 0; i < kHj19ColumnCount; ++i)
            fields[static_cast<size_t>(i)] = q.FindField(THj19Asset::ColumnName(static_cast<THj19Column>(i)));
    }

    void read(THj19Asset& a) const
    {
        for (int i = 0; i < kHj19ColumnCount; ++i) {
            const FbField* f = fields[static_cast<size_t>(i)];
            if (!f)
                continue;
            const auto c = static_cast<THj19Column>(i);
            if (c == KNAME || c == MEISYOU)
                a.SetText(c, f->AsString());
            else if (c == SYUTODATE)
                a.SetDate(c, f->AsDate());
            else
                a.SetNumber(c, isMoney(c) ? f->AsMoney() : f->AsInt64());
        }
    }

    std::array<FbField*, kHj19ColumnCount> fields {};
};

} // namespace

THojinZeiGenka19DataMake::THojinZeiGenka19DataMake(FbTransaction& accTransaction, const TACCINF& acc)
    : m_tr(accTransaction), m_acc(acc)
{
}

int THojinZeiGenka19DataMake::Make(TXmlSaveDoc& doc)
{
    m_status = stNoAsset;
    std::optional<FbTransactionGuard> tr;
    QString failure;
    try {
        tr.emplace(m_tr); // starts the transaction only when it is idle
        MakeTeigaku();
        MakeTeiritu();
        MakeKintou();
        MakeShougaku();
        MakeIkkatu();
        MakeLease();
        tr->Commit();
    } catch (const FbError& e) {
        failure = QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ｴﾗｰ\r") + e.Message();
    } catch (const std::exception& e) { // EDataExportError, a missing column, anything else
        failure = QStringLiteral("例外エラー\r") + QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty()) {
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
        return m_status;
    }
    writeData(doc);
    return m_status;
}

void THojinZeiGenka19DataMake::MakeTeigaku()
{
    build(kTeigaku, 1, true, [this](const THj19Asset& a) { return Hj19Values::Teigaku(a, m_acc); });
}

void THojinZeiGenka19DataMake::MakeTeiritu()
{
    build(kTeiritu, 2, true, [this](const THj19Asset& a) { return Hj19Values::Teiritu(a, m_acc); });
}

void THojinZeiGenka19DataMake::MakeKintou()
{
    build(kKintou, 3, true, Hj19Values::Kintou);
}

void THojinZeiGenka19DataMake::MakeShougaku()
{
    // Only the assets acquired within the fiscal year, both days included.
    FbQuery q(m_tr);
    q.AddLine(kSelect);
    q.AddLine(kJoin);
    q.AddLine(QStringLiteral("WHERE (KS.GSHOUHOU=5)"));
    q.AddLine(QStringLiteral("AND (KS.SYUTODATE>=:KIKAN1 AND KS.SYUTODATE<=:KIKAN2)"));
    q.AddLine(kOrder);
    q.ParamByName(QStringLiteral("KIKAN1")).SetDate(m_acc.KISHU);
    q.ParamByName(QStringLiteral("KIKAN2")).SetDate(m_acc.KIMATU);
    readAll(q, kShougaku, true, Hj19Values::Shougaku);
}

void THojinZeiGenka19DataMake::MakeIkkatu()
{
    qint64 sum = 0;
    build(kIkkatu, 4, false, [&sum](const THj19Asset& a) {
        sum += a.Number(KISOKIN);
        return Hj19Values::Ikkatu(a);
    });
    m_toki = m_rows[kIkkatu - 1].IsEmpty() ? QStringList() : Hj19Values::Toki(sum, m_acc.SDAI_HASUU1);
}

void THojinZeiGenka19DataMake::MakeLease()
{
    build(kLease, 6, true, Hj19Values::Lease);
}

void THojinZeiGenka19DataMake::build(int group, int method, bool checkDate, const ValueRule& rule)
{
    FbQuery q(m_tr);
    q.AddLine(kSelect);
    q.AddLine(kJoin);
    q.AddLine(QStringLiteral("WHERE KS.GSHOUHOU=%1").arg(method));
    q.AddLine(kOrder);
    readAll(q, group, checkDate, rule);
}

void THojinZeiGenka19DataMake::readAll(FbQuery& q, int group, bool checkDate, const ValueRule& rule)
{
    THj19TextRows& rows = m_rows[static_cast<size_t>(group - 1)];
    rows.Clear();
    q.Open();
    const ColumnFields fields(q);
    while (!q.Eof()) {
        THj19Asset a;
        fields.read(a);
        if (checkDate && !a.Date(SYUTODATE).isValid())
            throw EDataExportError(QStringLiteral("取得年月が設定されていません。"), 4,
                                   QStringLiteral("資産名:%1").arg(a.Text(MEISYOU)));
        rows.Append(rule(a));
        q.Next();
    }
    q.Close();
    if (!rows.IsEmpty())
        m_status = stRowsFound;
}

void THojinZeiGenka19DataMake::writeData(TXmlSaveDoc& doc) const
{
    const TXmlSaveDoc::Node data = doc.AddChild({}, QStringLiteral("DATA"));
    for (int group = 1; group <= Hj19Layout::kGroupCount; ++group) {
        const THj19TextRows& rows = m_rows[static_cast<size_t>(group - 1)];
        if (rows.IsEmpty())
            continue;
        const TXmlSaveDoc::Node sheet = doc.AddChild(data, SheetName(group));
        const QString record = RecordName(group, 0);
        const QStringList& names = Hj19Layout::ChildNames(group);
        for (qsizetype i = 0; i < rows.Count(); ++i) {
            const TXmlSaveDoc::Node r = doc.AddChild(sheet, record, QString::number(i + 1), QStringLiteral("line"));
            const QStringList texts = rows.Row(i);
            for (qsizetype k = 0; k < names.size(); ++k)
                doc.AddChildValue(r, names.at(k), {}, {}, texts.at(k));
        }
        if (group == kLease) {
            const TXmlSaveDoc::Node other = doc.AddChild(sheet, RecordName(group, 1));
            for (const QString& name : Hj19Layout::LeaseOtherNames())
                doc.AddChildValue(other, name, {}, {}, {});
        } else if (group == kIkkatu) {
            const TXmlSaveDoc::Node toki = doc.AddChild(sheet, RecordName(group, 1));
            const QStringList& names6 = Hj19Layout::TokiNames();
            for (qsizetype k = 0; k < names6.size(); ++k)
                doc.AddChildValue(toki, names6.at(k), {}, {}, m_toki.at(k));
        }
    }
}
