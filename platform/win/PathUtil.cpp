/*
 * Pure string work that never looks at the disk. Join passes both arguments through ToHost before
 * trimming, because the trimming code recognises only the host separator.
 */
#include "platform/win/PathUtil.h"

namespace PathUtil {

QChar Separator()
{
    return u'/';
}

QString ToHost(const QString& path)
{
    QString host = path;
    host.replace(u'\\', Separator());
    return host;
}

QString IncludeTrailingSeparator(const QString& path)
{
    if (path.isEmpty())
        return path;
    const QString folder = ExcludeTrailingSeparator(path);
    return folder.endsWith(Separator()) ? folder : folder + Separator();
}

QString ExcludeTrailingSeparator(const QString& path)
{
    qsizetype end = path.size();
    // Stopping at one character keeps the root: "///" becomes "/", "a//" becomes "a".
    while (end > 1 && path.at(end - 1) == Separator())
        --end;
    return path.left(end);
}

QString Join(const QString& folder, const QString& name)
{
    QString tail = ToHost(name);
    qsizetype start = 0;
    while (start < tail.size() && tail.at(start) == Separator())
        ++start;
    const QString head = ExcludeTrailingSeparator(ToHost(folder));
    // Emptying a root head avoids a double separator: "/" and "\a" give "/a".
    return (head == Separator() ? QString() : head) + Separator() + tail.mid(start);
}

} // namespace PathUtil
