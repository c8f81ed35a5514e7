/*
 * Turns values the caller has already read into the decisions and Japanese texts of a data
 * receive, with no state kept between calls. The refusal, the settings to write back and the
 * comparison report each use an empty result for "nothing to do", so callers test for emptiness
 * instead of a separate flag. The helpers above them supply kind names, date display and the
 * four-line report group.
 */
#include "exchange/datatusin/DataTusinRules.h"

#include <QDate>

#include <cerrno>

#include "core/DateText.h"
#include "core/NumberUtil.h"
#include "core/TDataInfomation.h"
#include "platform/text/FileUtil.h"

namespace {

// An unknown kind gives an empty name, which CombinedKindRefusal takes as a reason not to refuse.
QString kindName(int kind)
{
    switch (kind) {
    case 0: return QStringLiteral("通常データ");
    case 1: return QStringLiteral("合算データ");
    case 2: return QStringLiteral("合算本支店データ");
    case 10: return QStringLiteral("分散データ");
    default: return QString();
    }
}

// A stored "yyyy/mm/dd" text as the report shows it.
QString shownDate(const QString& text, bool wareki)
{
    if (!wareki)
        return text;
    // Qt wants MM for the month, as its mm means minutes, while fnFormatWareki is given mm. Text
    // that is no valid date is shown as stored.
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy/MM/dd"));
    return date.isValid() ? fnFormatWareki(QStringLiteral("yy/mm/dd"), 2, date) : text;
}

void addGroup(QStringList& lines, const QString& head, const QString& caption, const QString& source,
              const QString& target)
{
    // The two-argument arg replaces both places in one pass, so a "%2" inside a caption is not
    // taken for a placeholder.
    lines << head << QStringLiteral("　【%1元】：%2").arg(caption, source)
          << QStringLiteral("　【%1先】：%2").arg(caption, target) << QString();
}

} // namespace

QString CombinedKindRefusal(int openKind, int receivedKind)
{
    // Open kinds 0 and 10 accept whatever comes. Open 1 with received 0 is refused, open 1 with
    // received 1 goes on, and open 2 with an unlisted kind such as 5 also goes on, through the
    // empty name below.
    if ((openKind != 1 && openKind != 2) || openKind == receivedKind)
        return {};
    const QString received = kindName(receivedKind);
    if (received.isEmpty())
        return {};
    return QStringLiteral("現在の処理データは、%1ですが、受信したデータは、%2なので、復元出来ません。")
        .arg(kindName(openKind), received);
}

std::optional<TCombinedTexts> CombinedDataToWrite(int connectMode, int runMode, const TCombinedTexts& before,
                                                  const TCombinedTexts& restored)
{
    const TCombinedTexts zeros{QStringLiteral("0"), QStringLiteral("0")};
    // Decided first, so that in these modes neither the run mode nor either data set's texts
    // matter.
    if (connectMode != 0)
        return zeros;
    if (runMode == 3 || before.kind.isEmpty())
        return std::nullopt;
    // The count travels with the kind: before {"2", "3"} comes back as {"2", "3"}, whatever the
    // restored data set holds.
    if (before.kind == QLatin1String("1") || before.kind == QLatin1String("2") || before.kind == QLatin1String("10"))
        return before;
    if (before.kind == QLatin1String("0") && restored.kind == QLatin1String("10"))
        return zeros;
    return std::nullopt;
}

bool IsUnreadableDataInfo(const TDataInfomationRec& rec)
{
    return rec.SHOUGOU.isEmpty() && rec.KISHU.isEmpty() && rec.KIMATU.isEmpty();
}

QStringList VerifyReportLines(const QString& caption, const TDataInfomationRec& source,
                              const TDataInfomationRec& target, bool wareki)
{
    QStringList lines;
    // The stored texts are compared, not their displayed forms, so the era setting cannot change
    // which groups appear.
    if (source.SHOUGOU != target.SHOUGOU)
        addGroup(lines, QStringLiteral("会社名に違いがありました。"), caption, source.SHOUGOU, target.SHOUGOU);
    if (source.KISHU != target.KISHU)
        addGroup(lines, QStringLiteral("期首に違いがありました。"), caption, shownDate(source.KISHU, wareki),
                 shownDate(target.KISHU, wareki));
    if (source.KIMATU != target.KIMATU)
        addGroup(lines, QStringLiteral("期末に違いがありました。"), caption, shownDate(source.KIMATU, wareki),
                 shownDate(target.KIMATU, wareki));
    // Only a drop is reported: 120 to 100 adds a group, 100 to 120 or an equal count adds none.
    if (source.TOTALSIWAKE < target.TOTALSIWAKE)
        addGroup(lines, QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。"), caption,
                 fnFormatComma(source.TOTALSIWAKE) + QStringLiteral(" 件"),
                 fnFormatComma(target.TOTALSIWAKE) + QStringLiteral(" 件"));
    return lines;
}

QString RelayStampText(const QString& stamp, bool wareki)
{
    // Fixed positions: "202403051430" gives "14:30" here and "2024/03/05 14:30" without wareki.
    const QString time = stamp.mid(8, 2) + QLatin1Char(':') + stamp.mid(10, 2);
    if (!wareki)
        return stamp.left(4) + QLatin1Char('/') + stamp.mid(4, 2) + QLatin1Char('/') + stamp.mid(6, 2)
               + QLatin1Char(' ') + time;
    const QDate date = QDate::fromString(stamp.left(8), QStringLiteral("yyyyMMdd"));
    return fnFormatWareki(QStringLiteral("yy/mm/dd"), 2, date) + QLatin1Char(' ') + time;
}

QString WriteFailureMessage(const QString& folder, int err)
{
    return QStringLiteral("　\r\n") + WriteFailureText(folder, err) + QStringLiteral("\r\n ");
}

QString WriteFailureText(const QString& folder, int err)
{
    // One test picks both the reason and the advice, so the two cannot disagree.
    const bool full = IsNoRoomError(err);
    const QString reason = full ? QStringLiteral("作業フォルダの空き容量が不足しています。")
                                : QStringLiteral("作業フォルダにファイルを書き込めません。") + SystemErrorText(err);
    const QString wayOut = full ? QStringLiteral("空き容量を確保して、もう一度実行して下さい。")
                                : QStringLiteral("フォルダの権限を確かめて、もう一度実行して下さい。");
    return QStringLiteral("%1\r\n【フォルダ】%2\r\n%3").arg(reason, folder, wayOut);
}
