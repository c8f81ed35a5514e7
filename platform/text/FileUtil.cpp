#include "platform/text/FileUtil.h"

#include <cerrno>
#include <cstring>

#include "platform/text/AtomicFile.h"

void WriteFileAtomically(const QString& path, const QByteArray& bytes, int createMode)
{
    AtomicFile file(path, createMode);
    file.Write(bytes.constData(), static_cast<size_t>(bytes.size()));
    file.Commit();
}

QString SystemErrorText(int err)
{
    switch (err) {
    case ENOSPC: return QStringLiteral("ディスクの空き容量が不足しています。");
    case EDQUOT: return QStringLiteral("ディスクの使用量が上限に達しています。");
    case EFBIG: return QStringLiteral("ファイルの大きさが上限を超えました。");
    case EACCES:
    case EPERM: return QStringLiteral("アクセスが拒否されました。");
    case ENOENT: return QStringLiteral("フォルダが見つかりません。");
    case ENOTDIR: return QStringLiteral("パスの途中にフォルダでないものがあります。");
    case EISDIR: return QStringLiteral("同じ名前のフォルダがあります。");
    case EROFS: return QStringLiteral("読み取り専用の場所には書き込めません。");
    case ENAMETOOLONG: return QStringLiteral("ファイル名が長すぎます。");
    case EMFILE:
    case ENFILE: return QStringLiteral("開いているファイルが多すぎます。");
    case EIO: return QStringLiteral("入出力エラーが発生しました。");
    default:
        return QStringLiteral("システムエラーが発生しました（%1: %2）。").arg(err).arg(QString::fromLocal8Bit(std::strerror(err)));
    }
}
