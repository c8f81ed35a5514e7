#pragma once
// The user objects of a database as read from its RDB$ tables, each under a name of its
// own with a text that describes it: tables and views with every column (type, length,
// character set, nullability, default), primary, unique and foreign keys, indexes,
// procedures with their parameters, generators, and the sources of views, procedures and
// triggers with their blanks evened out, the columns' domains and computed expressions,
// the privileges granted on every object, and on demand the rows of chosen tables. Two
// databases compare object by object.

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

class SchemaCatalog
{
public:
    // A table whose rows are compared row by row; `where` narrows them ("" for all).
    struct SettingRows
    {
        const char* table;
        const char* where;
    };

    // Reads the database at `path` (embedded, the fixture's account), with the rows of `rows`
    // ("row T key" to the row's columns, "rows T" to their count).
    static SchemaCatalog Read(const QString& path, const std::vector<SettingRows>& rows = {});

    // Object name ("column SIWAKE.REC", "key SIWAKE PRIMARY KEY", "procedure SP_X",
    // "procedure source SP_X", "trigger T", "index SIWAKE SIWAKE_IDX1", "generator G",
    // "table T", "view V", "view source V", "grant T TO U", "row T key", "rows T") to its
    // description.
    QMap<QString, QString> objects;

    // The objects of `wanted` this catalogue lacks or holds otherwise, one line each.
    QStringList DifferencesFrom(const SchemaCatalog& wanted) const;
    // The objects this catalogue holds beyond `other`, by name.
    QStringList ExtrasOver(const SchemaCatalog& other) const;
};
