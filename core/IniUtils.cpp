/*
 * Reads and rewrites whole ini sections as text through TIniFile, and sets or deletes single keys.
 */
#include "core/IniUtils.h"

#include <QRegularExpression>

#include "platform/text/TIniFile.h"

QString fnReadIniSection(const QString& fileName, const QString& section)
{
    if (fileName.isEmpty() || section.isEmpty())
        return {};
    return TIniFile(fileName).ReadSectionValues(section).join(QStringLiteral("\r\n"));
}

bool fnWriteIniSection(const QString& fileName, const QString& section, const QString& lines)
{
    if (fileName.isEmpty() || section.isEmpty())
        return true;
    TIniFile ini(fileName);
    // Erasing first drops the old keys that lines no longer names.
    if (!ini.EraseSection(section))
        return false;
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    for (const QString& line : lines.split(lineEnd, Qt::SkipEmptyParts)) {
        // The first "=" splits the line, so "a=b=c" stores "b=c" under "a"; a line without one, or
        // with nothing before it, is skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        if (!ini.WriteString(section, line.left(eq), line.mid(eq + 1)))
            return false;
    }
    return true;
}

bool fnWriteIniValue(const QString& fileName, const QString& section, const QString& key, bool erase,
                     const QString& value)
{
    TIniFile ini(fileName);
    return erase ? ini.DeleteKey(section, key) : ini.WriteString(section, key, value);
}
