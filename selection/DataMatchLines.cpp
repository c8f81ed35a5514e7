/*
 * Compares the two records field by field and adds a block of four lines for each difference, in a
 * fixed order, so an empty list means nothing to report.
 */
#include "selection/DataMatchLines.h"

#include <QLocale>

#include "core/DateText.h"
#include "core/TDataInfomation.h"

namespace {

QString dateText(const QString& text)
{
    return fnFormatWareki(QStringLiteral("yyyy/mm/dd"), 2, fnStrToDateDef(text));
}

} // namespace

QStringList DataMatchLines(const QString& word, const TDataInfomationRec& source, const TDataInfomationRec& target,
                           const QStringList& afterCompany)
{
    QStringList lines;
    const auto pair = [&](const QString& heading, const QString& from, const QString& to) {
        // Both values go in through one arg call, so a "%1" inside a company name stays as it is.
        lines << heading << QStringLiteral("　【%1元】：%2").arg(word, from) << QStringLiteral("　【%1先】：%2").arg(word, to)
              << QString();
    };
    if (source.SHOUGOU != target.SHOUGOU) {
        pair(QStringLiteral("会社名に違いがありました。"), source.SHOUGOU, target.SHOUGOU);
        lines << afterCompany;
    }
    // The stored texts are compared; dates are converted only for display.
    if (source.KISHU != target.KISHU)
        pair(QStringLiteral("期首に違いがありました。"), dateText(source.KISHU), dateText(target.KISHU));
    if (source.KIMATU != target.KIMATU)
        pair(QStringLiteral("期末に違いがありました。"), dateText(source.KIMATU), dateText(target.KIMATU));
    // Only a loss is reported: source 1200 over target 1500 shows "1,200 件" and "1,500 件", while
    // an equal or larger source adds nothing.
    if (source.TOTALSIWAKE < target.TOTALSIWAKE) {
        const QLocale numbers(QLocale::English);
        pair(QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。"),
             numbers.toString(source.TOTALSIWAKE) + QStringLiteral(" 件"),
             numbers.toString(target.TOTALSIWAKE) + QStringLiteral(" 件"));
    }
    return lines;
}
