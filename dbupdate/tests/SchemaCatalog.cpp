/*
 * Reads the structure of a Firebird database into one sorted map from object name to describing
 * text, so that two databases can be compared as plain maps. Read opens the database and passes a
 * single transaction and the same map through the read functions, each of which queries system
 * tables and adds entries under prefixes of its own. The shared helpers put types, defaults and
 * sources into one spelling first, because the comparison is plain text equality. DifferencesFrom
 * and ExtrasOver then work on the finished maps alone, without a connection, and two catalogues
 * are alike when both return an empty list.
 */
#include "dbupdate/tests/SchemaCatalog.h"

#include <QRegularExpression>

#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "tools/fixture/Fixture.h"

namespace {

// The columns every type description reads, from RDB$FIELDS as F and a character set as CS.
const char kTypeColumns[] = "F.RDB$FIELD_TYPE, COALESCE(F.RDB$FIELD_SUB_TYPE, 0), COALESCE(F.RDB$FIELD_PRECISION, 0), "
                            "COALESCE(F.RDB$FIELD_SCALE, 0), COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH), "
                            "TRIM(CS.RDB$CHARACTER_SET_NAME)";

QString trimmed(const FbField& f)
{
    return f.AsString().trimmed();
}

// The declared type of the row's type columns starting at `at`, as DDL writes it.
QString typeText(FbQuery& q, unsigned at)
{
    // The six reads follow the order of kTypeColumns: type, sub-type, precision, scale, length,
    // character set. A column added to that list or moved in it must be moved here too, and the
    // field numbers after it in the callers shift with it.
    const int type = q.Field(at).AsInteger();
    const int subType = q.Field(at + 1).AsInteger();
    const int precision = q.Field(at + 2).AsInteger();
    // The engine stores the scale as zero or a negative number, so it is negated here: a stored -2
    // becomes the 2 of NUMERIC(15,2).
    const int scale = -q.Field(at + 3).AsInteger();
    // Characters where the field has a character length, otherwise the length in bytes, so a
    // VARCHAR(20) in a multi-byte character set still reads as 20.
    const int length = q.Field(at + 4).AsInteger();
    const QString charset = trimmed(q.Field(at + 5));
    auto exact = [&](const char* plain, int defaultPrecision) {
        // NUMERIC and DECIMAL are stored in the integer types, so a plain integer is one with
        // neither scale nor sub-type. A BIGINT field with sub-type 1, precision 15 and scale -2
        // reads NUMERIC(15,2). Where no precision is stored, the default for the storage size
        // stands in: an INTEGER field with scale -2 and precision 0 reads NUMERIC(9,2).
        if (scale == 0 && subType == 0)
            return QString::fromLatin1(plain);
        return QStringLiteral("%1(%2,%3)")
            .arg(subType == 2 ? QStringLiteral("DECIMAL") : QStringLiteral("NUMERIC"))
            .arg(precision ? precision : defaultPrecision)
            .arg(scale);
    };
    switch (type) {
    case 7: return exact("SMALLINT", 4);
    case 8: return exact("INTEGER", 9);
    case 16: return exact("BIGINT", 18);
    case 10: return QStringLiteral("FLOAT");
    case 27: return QStringLiteral("DOUBLE PRECISION");
    case 12: return QStringLiteral("DATE");
    case 13: return QStringLiteral("TIME");
    case 35: return QStringLiteral("TIMESTAMP");
    case 23: return QStringLiteral("BOOLEAN");
    case 14: return QStringLiteral("CHAR(%1) %2").arg(length).arg(charset);
    case 37: return QStringLiteral("VARCHAR(%1) %2").arg(length).arg(charset);
    case 261: return subType == 1 ? QStringLiteral("BLOB SUB_TYPE TEXT %1").arg(charset)
                                  : QStringLiteral("BLOB SUB_TYPE %1").arg(subType);
    // A type code without a case still gets a text of its own, so two columns of different
    // unlisted types are told apart.
    default: return QStringLiteral("type %1").arg(type);
    }
}

// " NOT NULL" and " DEFAULT x" as declared, blanks and the keyword's case evened out.
QString constraintText(FbQuery& q, unsigned notNullAt, unsigned defaultAt)
{
    QString text;
    if (q.Field(notNullAt).AsInteger() == 1)
        text += QStringLiteral(" NOT NULL");
    // The stored source includes the keyword as it was typed. It is cut off and put back in one
    // spelling, so "default  0" and "DEFAULT 0" both end as " DEFAULT 0"; a column without a
    // default adds nothing.
    QString def = trimmed(q.Field(defaultAt)).simplified();
    def.replace(QRegularExpression(QStringLiteral("^default\\s*"), QRegularExpression::CaseInsensitiveOption),
                QString());
    if (!def.isEmpty())
        text += QStringLiteral(" DEFAULT ") + def;
    return text;
}

// A source text with its blanks and line breaks evened out: two definitions that differ
// only in layout are alike.
QString normalisedSource(const FbField& f)
{
    return f.AsString().simplified();
}

void readRelations(FbTransaction& tr, QMap<QString, QString>& objects)
{
    FbQuery r(tr, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), IIF(RDB$VIEW_BLR IS NULL, 'table', 'view') "
                                 "FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    // The kind is part of the name, so a view standing where a table is wanted shows up as a
    // missing table and an extra view.
    for (r.Open(); !r.Eof(); r.Next())
        objects.insert(trimmed(r.Field(1)) + QLatin1Char(' ') + r.Field(0).AsString(), trimmed(r.Field(1)));
    r.Close();
    // A column typed by a domain names it; a computed column gives its expression and the
    // sub-type the engine gave its result (NUMERIC and DECIMAL results read alike otherwise).
    FbQuery c(tr, QStringLiteral("SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), %1, "
                                 "COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0), "
                                 "COALESCE(RF.RDB$DEFAULT_SOURCE, F.RDB$DEFAULT_SOURCE), "
                                 "IIF(RF.RDB$FIELD_SOURCE STARTING WITH 'RDB$', '', TRIM(RF.RDB$FIELD_SOURCE)), "
                                 "F.RDB$COMPUTED_SOURCE "
                                 "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                 "LEFT JOIN RDB$CHARACTER_SETS CS ON CS.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
                                 "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                                 "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0")
                                 .arg(QLatin1String(kTypeColumns)));
    // Fields 0 and 1 are the table and column names, 2 to 7 the type columns, 8 the null flag, 9
    // the default, 10 the domain and 11 the computed source. The query prefers the column's own
    // null flag and default and falls back to those of its domain.
    for (c.Open(); !c.Eof(); c.Next()) {
        QString text = typeText(c, 2) + constraintText(c, 8, 9);
        // The query returns an empty text for the domains the engine creates itself (RDB$ names).
        // Their numbers depend on the order in which columns were made, and would make equal
        // columns look different.
        if (!c.Field(10).AsString().isEmpty())
            text += QStringLiteral(" DOMAIN ") + c.Field(10).AsString();
        if (!c.Field(11).IsNull())
            text += QStringLiteral(" COMPUTED BY %1 SUB_TYPE %2")
                        .arg(normalisedSource(c.Field(11)))
                        .arg(c.Field(3).AsInteger());
        objects.insert(QStringLiteral("column %1.%2").arg(c.Field(0).AsString(), c.Field(1).AsString()), text);
    }
    c.Close();
}

// Describes primary, unique and foreign keys. The query gives one row per key column, so the rows
// are first gathered by constraint name and the entries are written once every column of a key is
// known.
void readKeys(FbTransaction& tr, QMap<QString, QString>& objects)
{
    FbQuery k(tr, QStringLiteral(
        "SELECT TRIM(RC.RDB$RELATION_NAME), TRIM(RC.RDB$CONSTRAINT_TYPE), TRIM(RC.RDB$CONSTRAINT_NAME), "
        "TRIM(S.RDB$FIELD_NAME), COALESCE(TRIM(UQ.RDB$RELATION_NAME), ''), COALESCE(TRIM(REF.RDB$UPDATE_RULE), ''), "
        "COALESCE(TRIM(REF.RDB$DELETE_RULE), '') "
        "FROM RDB$RELATION_CONSTRAINTS RC JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME "
        "LEFT JOIN RDB$REF_CONSTRAINTS REF ON REF.RDB$CONSTRAINT_NAME = RC.RDB$CONSTRAINT_NAME "
        "LEFT JOIN RDB$RELATION_CONSTRAINTS UQ ON UQ.RDB$CONSTRAINT_NAME = REF.RDB$CONST_NAME_UQ "
        "WHERE RC.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE', 'FOREIGN KEY') "
        "ORDER BY RC.RDB$CONSTRAINT_NAME, S.RDB$FIELD_POSITION"));
    QMap<QString, QStringList> fields; // constraint name: its columns
    QMap<QString, QStringList> heads;  // constraint name: table, type, referenced table and rules
    for (k.Open(); !k.Eof(); k.Next()) {
        const QString name = k.Field(2).AsString();
        // The columns are appended in the order of the rows, so the sort by field position is what
        // keeps a key on (A,B) distinct from one on (B,A).
        fields[name] << k.Field(3).AsString();
        // Every row of a constraint repeats these values, so writing them again changes nothing.
        // The last part is the update rule, a slash and the delete rule, both empty for keys that
        // reference nothing.
        heads[name] = {k.Field(0).AsString(), k.Field(1).AsString(), k.Field(4).AsString(),
                       k.Field(5).AsString() + QLatin1Char('/') + k.Field(6).AsString()};
    }
    k.Close();
    for (auto it = heads.cbegin(); it != heads.cend(); ++it) {
        const QStringList& h = it.value();
        // Foreign and unique keys carry this list in their name, as a table may have several. A
        // table has a single primary key, so its columns go into the description instead, and a
        // changed primary key reads as one changed entry rather than a missing and an extra one.
        const QString columns = fields[it.key()].join(QLatin1Char(','));
        // Keys are told apart by their columns: their names may be the engine's own.
        if (h[1] == QLatin1String("FOREIGN KEY"))
            objects.insert(QStringLiteral("key %1 FOREIGN KEY (%2)").arg(h[0], columns),
                           QStringLiteral("REFERENCES %1 %2").arg(h[2], h[3]));
        else if (h[1] == QLatin1String("PRIMARY KEY"))
            objects.insert(QStringLiteral("key %1 PRIMARY KEY").arg(h[0]), columns);
        else
            objects.insert(QStringLiteral("key %1 UNIQUE (%2)").arg(h[0], columns), columns);
    }
}

// Enters each procedure with its parameter list as the description. Procedures inside packages are
// left out, since their names are unique only within their package.
void readProcedures(FbTransaction& tr, QMap<QString, QString>& objects)
{
    FbQuery p(tr, QStringLiteral("SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES "
                                 "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$PACKAGE_NAME IS NULL"));
    // Entered with an empty text first, so a procedure without parameters, which the second query
    // does not return, is still in the catalogue.
    for (p.Open(); !p.Eof(); p.Next())
        objects.insert(QStringLiteral("procedure ") + p.Field(0).AsString(), QString());
    p.Close();
    FbQuery a(tr, QStringLiteral(
        "SELECT TRIM(P.RDB$PROCEDURE_NAME), P.RDB$PARAMETER_TYPE, TRIM(P.RDB$PARAMETER_NAME), %1 "
        "FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE "
        "LEFT JOIN RDB$CHARACTER_SETS CS ON CS.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
        "WHERE COALESCE(P.RDB$SYSTEM_FLAG, 0) = 0 AND P.RDB$PACKAGE_NAME IS NULL "
        "ORDER BY P.RDB$PROCEDURE_NAME, P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER")
                                 .arg(QLatin1String(kTypeColumns)));
    // Rows come with inputs (type 0) before outputs and in declared order within each, so the text
    // grows in place to something like "in A INTEGER, out B SMALLINT". A parameter that changed
    // position therefore counts as a difference.
    for (a.Open(); !a.Eof(); a.Next()) {
        QString& text = objects[QStringLiteral("procedure ") + a.Field(0).AsString()];
        const QString kind = a.Field(1).AsInteger() == 0 ? QStringLiteral("in ") : QStringLiteral("out ");
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += kind + a.Field(2).AsString() + QLatin1Char(' ') + typeText(a, 3);
    }
    a.Close();
}

// Enters the bodies of views, procedures, functions and triggers. Views and procedures have a
// separate "source" entry, so a changed body is reported apart from changed columns or parameters.
void readSources(FbTransaction& tr, QMap<QString, QString>& objects)
{
    FbQuery v(tr, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), RDB$VIEW_SOURCE FROM RDB$RELATIONS "
                                 "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NOT NULL"));
    for (v.Open(); !v.Eof(); v.Next())
        objects.insert(QStringLiteral("view source ") + v.Field(0).AsString(), normalisedSource(v.Field(1)));
    v.Close();
    FbQuery p(tr, QStringLiteral("SELECT TRIM(RDB$PROCEDURE_NAME), RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES "
                                 "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$PACKAGE_NAME IS NULL"));
    for (p.Open(); !p.Eof(); p.Next())
        objects.insert(QStringLiteral("procedure source ") + p.Field(0).AsString(), normalisedSource(p.Field(1)));
    p.Close();
    // An external function has no source, so its library module and entry point, joined by a
    // colon, describe it instead.
    FbQuery f(tr, QStringLiteral("SELECT TRIM(RDB$FUNCTION_NAME), COALESCE(RDB$FUNCTION_SOURCE, RDB$MODULE_NAME || ':' "
                                 "|| RDB$ENTRYPOINT) FROM RDB$FUNCTIONS "
                                 "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$PACKAGE_NAME IS NULL"));
    for (f.Open(); !f.Eof(); f.Next())
        objects.insert(QStringLiteral("function ") + f.Field(0).AsString(), normalisedSource(f.Field(1)));
    f.Close();
    // A trigger on the database itself belongs to no table, so its table name is read as an empty
    // text.
    FbQuery t(tr, QStringLiteral("SELECT TRIM(RDB$TRIGGER_NAME), COALESCE(TRIM(RDB$RELATION_NAME), ''), RDB$TRIGGER_TYPE, "
                                 "RDB$TRIGGER_SEQUENCE, COALESCE(RDB$TRIGGER_INACTIVE, 0), RDB$TRIGGER_SOURCE "
                                 "FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    for (t.Open(); !t.Eof(); t.Next())
        objects.insert(QStringLiteral("trigger ") + t.Field(0).AsString(),
                       QStringLiteral("%1 type %2 position %3%4: %5")
                           .arg(t.Field(1).AsString())
                           .arg(t.Field(2).AsInteger())
                           .arg(t.Field(3).AsInteger())
                           .arg(t.Field(4).AsInteger() ? QStringLiteral(" inactive") : QString())
                           .arg(normalisedSource(t.Field(5))));
    t.Close();
}

// Indexes by table and columns (or expression), with uniqueness and direction; those of
// keys too, whose names may be the engine's own.
void readIndexes(FbTransaction& tr, QMap<QString, QString>& objects)
{
    // An index on an expression has no segments. The outer join keeps it as a single row with an
    // empty column name, which the loop takes as the sign to use the expression source.
    FbQuery i(tr, QStringLiteral(
        "SELECT TRIM(I.RDB$RELATION_NAME), TRIM(I.RDB$INDEX_NAME), COALESCE(I.RDB$UNIQUE_FLAG, 0), "
        "COALESCE(I.RDB$INDEX_TYPE, 0), COALESCE(I.RDB$INDEX_INACTIVE, 0), I.RDB$EXPRESSION_SOURCE, "
        "COALESCE(TRIM(S.RDB$FIELD_NAME), '') "
        "FROM RDB$INDICES I LEFT JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
        "WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 "
        "ORDER BY I.RDB$INDEX_NAME, S.RDB$FIELD_POSITION"));
    QMap<QString, QStringList> fields;
    QMap<QString, QString> heads;
    for (i.Open(); !i.Eof(); i.Next()) {
        const QString name = i.Field(1).AsString();
        if (!i.Field(6).AsString().isEmpty())
            fields[name] << i.Field(6).AsString();
        else
            fields[name] << QStringLiteral("COMPUTED BY ") + normalisedSource(i.Field(5));
        // Table and flags share one text, split again below at the bar: a unique descending index
        // on T is held as "T|UNIQUE DESCENDING ".
        heads[name] = QStringLiteral("%1|%2%3%4")
                          .arg(i.Field(0).AsString(), i.Field(2).AsInteger() ? QStringLiteral("UNIQUE ") : QString(),
                               i.Field(3).AsInteger() ? QStringLiteral("DESCENDING ") : QString(),
                               i.Field(4).AsInteger() ? QStringLiteral("INACTIVE") : QString());
    }
    i.Close();
    for (auto it = heads.cbegin(); it != heads.cend(); ++it) {
        const QString table = it.value().section(QLatin1Char('|'), 0, 0);
        const QString kind = it.value().section(QLatin1Char('|'), 1);
        const QString columns = fields[it.key()].join(QLatin1Char(','));
        // An index the engine made for a key is named by the engine: it is told by its columns.
        const QString name = it.key().startsWith(QLatin1String("RDB$")) ? QStringLiteral("(%1)").arg(columns) : it.key();
        // An engine-named unique index on columns A and B of T becomes "index T (A,B)" with the
        // text "UNIQUE A,B". An index with a name of its own keeps that name, so a change of its
        // columns shows in the description.
        objects.insert(QStringLiteral("index %1 %2").arg(table, name), kind + columns);
    }
}

// The privileges on user objects, by object and grantee, with the grant option marked.
void readGrants(FbTransaction& tr, QMap<QString, QString>& objects)
{
    // The privilege table has no system flag, so the engine's objects are excluded by the prefixes
    // of their names. The sort ends with the privilege, which gives the joined letters a fixed
    // order whatever the order of the GRANT statements.
    FbQuery g(tr, QStringLiteral(
        "SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$USER), TRIM(RDB$PRIVILEGE), COALESCE(RDB$GRANT_OPTION, 0), "
        "COALESCE(TRIM(RDB$FIELD_NAME), '') FROM RDB$USER_PRIVILEGES "
        "WHERE RDB$RELATION_NAME NOT STARTING WITH 'RDB$' AND RDB$RELATION_NAME NOT STARTING WITH 'MON$' "
        "AND RDB$RELATION_NAME NOT STARTING WITH 'SEC$' AND RDB$RELATION_NAME NOT STARTING WITH 'SQL$' "
        "ORDER BY 1, 2, 5, 3"));
    for (g.Open(); !g.Eof(); g.Next()) {
        const QString column = g.Field(4).AsString();
        // Each row adds its privilege to the entry of its object and grantee. INSERT plus SELECT
        // with grant option on T for U gives "grant T TO U" the text "IS+"; a grant on column A
        // alone goes under "grant T.A TO U".
        QString& text = objects[QStringLiteral("grant %1%2 TO %3")
                                    .arg(g.Field(0).AsString(), column.isEmpty() ? QString() : QLatin1Char('.') + column,
                                         g.Field(1).AsString())];
        text += g.Field(2).AsString() + (g.Field(3).AsInteger() ? QStringLiteral("+") : QString());
    }
    g.Close();
}

// Records only that a generator exists. Its current value is left out, as it depends on how the
// database was used and not on its structure.
void readGenerators(FbTransaction& tr, QMap<QString, QString>& objects)
{
    FbQuery g(tr, QStringLiteral("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    for (g.Open(); !g.Eof(); g.Next())
        objects.insert(QStringLiteral("generator ") + g.Field(0).AsString(), QString());
    g.Close();
}

// The rows of a table as "row TABLE key" (the primary key's values, or the whole row
// without one) with every column's value by name, NULL told from an empty text. Columns go
// by name, as two tables alike may order them differently.
void readRows(FbTransaction& tr, const SchemaCatalog::SettingRows& table, QMap<QString, QString>& objects)
{
    const QString name = QString::fromLatin1(table.table);
    FbQuery c(tr, QStringLiteral(
        "SELECT TRIM(RF.RDB$FIELD_NAME), IIF(EXISTS(SELECT 1 FROM RDB$RELATION_CONSTRAINTS RC "
        "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME WHERE RC.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
        "AND RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' AND S.RDB$FIELD_NAME = RF.RDB$FIELD_NAME), 1, 0) "
        "FROM RDB$RELATION_FIELDS RF WHERE RF.RDB$RELATION_NAME = :NAME ORDER BY RF.RDB$FIELD_NAME"));
    // The name is compared with the stored one as it stands, so a table declared without quotes
    // has to be given in upper case.
    c.Bind({{"NAME", name}});
    QStringList columns;
    QList<int> keys;
    for (c.Open(); !c.Eof(); c.Next()) {
        // The size before the append is the index the column is about to get. With columns A, B, C
        // and a primary key on B, keys holds 1.
        if (c.Field(1).AsInteger())
            keys << columns.size();
        columns << c.Field(0).AsString();
    }
    c.Close();
    // Recorded as a text instead of running a SELECT that would fail, so the comparison shows the
    // missing table in its "rows" entry.
    if (columns.isEmpty()) {
        objects.insert(QStringLiteral("rows ") + name, QStringLiteral("no such table"));
        return;
    }
    // Selecting the columns by list makes field i of a row the value of columns[i], which the
    // loops below rely on. The condition is added as plain SQL, and its pointer may be empty text
    // but not null.
    FbQuery r(tr, QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QLatin1Char(',')), name));
    if (*table.where)
        r.AddLine(QStringLiteral("WHERE ") + QString::fromLatin1(table.where));
    int count = 0;
    for (r.Open(); !r.Eof(); r.Next()) {
        QStringList values;
        for (int i = 0; i < columns.size(); ++i) {
            const FbField& f = r.Field(i);
            values << (f.IsNull() ? QStringLiteral("<null>") : f.AsString());
        }
        // With a primary key, a row with other values is reported as changed. Without one the
        // whole row is its name, so the same change is reported as a missing row and an extra one.
        QStringList key;
        for (int i : keys)
            key << values[i];
        QStringList text;
        for (int i = 0; i < columns.size(); ++i)
            text << columns[i] + QLatin1Char('=') + values[i];
        // Rows without a key that repeat are counted apart.
        QString id = QStringLiteral("row %1 %2").arg(name, (keys.isEmpty() ? values : key).join(QLatin1Char('|')));
        // Without the suffix a repeated row would replace the earlier entry in the map. Three
        // equal rows become "row T a|b", "row T a|b #2" and "row T a|b #3", so a database with
        // only two of them lacks just the last.
        for (int n = 2; objects.contains(id); ++n)
            id = QStringLiteral("row %1 %2 #%3").arg(name, (keys.isEmpty() ? values : key).join(QLatin1Char('|'))).arg(n);
        objects.insert(id, text.join(QLatin1Char('|')));
        ++count;
    }
    r.Close();
    objects.insert(QStringLiteral("rows ") + name, QString::number(count));
}

} // namespace

SchemaCatalog SchemaCatalog::Read(const QString& path, const std::vector<SettingRows>& rows)
{
    FbDatabase db;
    Fixture::OpenDatabase(db, path);
    // Declared after the database, so on an exception the transaction is destroyed before the
    // connection it belongs to.
    FbTransaction tr(db);
    tr.StartTransaction();
    SchemaCatalog catalog;
    readRelations(tr, catalog.objects);
    readKeys(tr, catalog.objects);
    readProcedures(tr, catalog.objects);
    readGenerators(tr, catalog.objects);
    readSources(tr, catalog.objects);
    readIndexes(tr, catalog.objects);
    readGrants(tr, catalog.objects);
    for (const SettingRows& table : rows)
        readRows(tr, table, catalog.objects);
    tr.Commit();
    db.Close();
    return catalog;
}

// Looks in one direction: objects found only in this catalogue are not reported, so a full
// comparison also needs ExtrasOver. A table with 4 rows where 5 are wanted gives "rows T: 4
// (wanted 5)". The lines come sorted by object name, as the map is.
QStringList SchemaCatalog::DifferencesFrom(const SchemaCatalog& wanted) const
{
    QStringList lines;
    for (auto it = wanted.objects.cbegin(); it != wanted.objects.cend(); ++it) {
        const auto here = objects.constFind(it.key());
        if (here == objects.cend())
            lines << QStringLiteral("missing %1: %2").arg(it.key(), it.value());
        else if (here.value() != it.value())
            lines << QStringLiteral("%1: %2 (wanted %3)").arg(it.key(), here.value(), it.value());
    }
    return lines;
}

// Compares names only; an object both catalogues hold with different texts is left to
// DifferencesFrom.
QStringList SchemaCatalog::ExtrasOver(const SchemaCatalog& other) const
{
    QStringList names;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it)
        if (!other.objects.contains(it.key()))
            names << it.key();
    return names;
}
