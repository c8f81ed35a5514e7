/*
 * Builds the operator's message for an unreachable folder once, at construction, and carries it as
 * the exception's own text until Tell shows it.
 */
#include "core/EServerFileReach.h"

#include "core/FbErrorLog.h"

namespace {

QString text(const QString& path)
{
    return QStringLiteral("データベースサーバーのファイル操作でフォルダを確認できないため、データの確認または操作が行えませんでした。\r"
                          "【フォルダ】%1\r"
                          "フォルダ（リンクの場合はリンク先）がサーバーのファイル操作の設定（Firebirdの設定フォルダのqxfileops.conf）"
                          "の対象外か、サーバーのアカウントが開けないフォルダです。"
                          "設定にデータフォルダを含むフォルダを追加するか、フォルダの権限を確かめて下さい。")
        .arg(path);
}

} // namespace

EServerFileReach::EServerFileReach(const QString& path)
    : std::runtime_error(text(path).toStdString())
{
}

void EServerFileReach::Tell() const
{
    // ExceptionText decodes the UTF-8 that toStdString wrote; the empty detail leaves out the
    // detail section.
    fnShowError(ExceptionText(*this), QString());
}
