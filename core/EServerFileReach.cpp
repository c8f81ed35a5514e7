#include "core/EServerFileReach.h"

#include "core/FbErrorLog.h"

namespace {

QString text(const QString& path)
{
    return QStringLiteral("データベースサーバーのファイル操作の対象外のフォルダのため、データの確認または操作が行えませんでした。\r"
                          "【フォルダ】%1\r"
                          "サーバーのファイル操作の設定（Firebirdの設定フォルダのqxfileops.conf）に、"
                          "データフォルダを含むフォルダを追加して下さい。")
        .arg(path);
}

} // namespace

EServerFileReach::EServerFileReach(const QString& path)
    : std::runtime_error(text(path).toStdString())
{
}

void EServerFileReach::Tell() const
{
    fnShowError(ExceptionText(*this), QString());
}
