/*
 * Collects the summary in a list and joins it at the end, so line breaks stand only between lines
 * and none trails. The file block is added only when a file name is given.
 */
#include "app/WizardSummary.h"

#include <QStringList>

#include "core/DateText.h"

QString SummaryText(const QString& tradeName, int nendo, const QDate& kishu, const QDate& kimatu,
                    const QString& fileName)
{
    QStringList lines;
    lines << QStringLiteral("【連動元情報】");
    lines << QStringLiteral(" 会社名        : %1").arg(tradeName);
    // A period number below 1 shows as "-": 0 gives "- 期", 5 gives "5 期".
    if (nendo < 1)
        lines << QStringLiteral(" 会計年度      : %1 期").arg(QStringLiteral("-"));
    else
        lines << QStringLiteral(" 会計年度      : %1 期").arg(nendo);
    lines << QStringLiteral(" 会計期間      : %1 ～ %2")
                 .arg(fnFormatWarekiKanji(QStringLiteral("yyyy年m月d日"), 1, kishu),
                      fnFormatWarekiKanji(QStringLiteral("yyyy年m月d日"), 1, kimatu));
    if (!fileName.isEmpty())
        lines << QString() << QStringLiteral("【中間ﾌｧｲﾙ】") << QStringLiteral(" %1").arg(fileName);
    return lines.join(QLatin1Char('\n'));
}
