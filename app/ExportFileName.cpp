/*
 * Puts a bare name under the documents folder; an empty name stays empty.
 */
#include "app/ExportFileName.h"

QString ResolveExportFileName(const QString& name, const QString& documentsFolder)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return name;
    return QStringLiteral("%1/%2").arg(documentsFolder, name);
}
