// The Japanese texts of the engine's status codes, shown and logged by FbErrorLog.
#include "core/FbErrorLog.h"

#include <algorithm>
#include <iterator>

namespace {

// One row per code: the lookup examines a single row, so a second row repeating a code with
// another sqlCode would never be reached.
struct StatusText
{
    long code;
    int sqlCode; // 0: any SQL code
    const char* text;
};

// Sorted by code.
const StatusText kStatusTexts[] = {
    {335544333, 0, "（isc 内部のソフトウェア一貫性チェック）"},
    {335544336, 0, "（デッドロック：変更できません。）"},
    {335544344, 0, "（ファイルの入出力エラーが発生しました）"},
    {335544345, 0, "（NO WAIT トランザクションのロックが衝突しています）"},
    {335544349, 0, "（指定のコード（索引）は既に登録されています。『索引は重複値を格納できません』）"},
    {335544352, 0, "（アクセスは許可されていません）"},
    {335544375, 0, "（データベースが使用できません）"},
    {335544466, 0, "（他のテーブルが参照しているか？ 又は、マスターが登録されていません。,『キーの追加・削除・変更はできません』）"},
    {335544472, 0, "（ユーザー名とパスワードが定義されていません。）"},
    {335544665, 0, "（同じコードが登録されています。「PRIMARY KEY またはUNIQUE KEY 制約に違反」）"},
    {335544788, -901, "（操作を実行することができません。データベースのSYSDBAか所有者のどちらかでなければなりません。）"},
    {336330766, 0, "（データベースの上書きはできません。）"},
    {336330817, -902, "（ディレクトリ名・データーベスに全角文字は使用できません。）"},
};

} // namespace

QString FbErrorMessage(long iscCode, int sqlCode)
{
    // The search halves the table, so a row out of ascending order could be missed. It yields the
    // first row not below the code: 335544334 lands on 335544336, which the next check rejects.
    const auto it = std::lower_bound(std::begin(kStatusTexts), std::end(kStatusTexts), iscCode,
                                     [](const StatusText& row, long code) { return row.code < code; });
    // 335544788 gives its text with sqlCode -901 but a single space with -902.
    if (it == std::end(kStatusTexts) || it->code != iscCode || (it->sqlCode != 0 && it->sqlCode != sqlCode))
        return QStringLiteral(" ");
    return QString::fromUtf8(it->text);
}
