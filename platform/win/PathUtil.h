#pragma once
// Paths with the host separator. The suite's texts give folders in Windows form
// ("quorin\riveruzuvaz", "\riveruzuvaz\data"); every such path is turned into a
// host path here and joined here, so no other code spells a separator.

#include <QString>

namespace PathUtil {

QChar Separator(); // "/"
// Windows separators ("\") become the host separator.
QString ToHost(const QString& path);
// With exactly one trailing separator; an empty path stays empty.
QString IncludeTrailingSeparator(const QString& path);
// Without trailing separators; the root itself stays "/".
QString ExcludeTrailingSeparator(const QString& path);
// "%s\%s" with the host separator: folder without its trailing separator, then
// the name without its leading ones; both in Windows or host form.
QString Join(const QString& folder, const QString& name);

} // namespace PathUtil
