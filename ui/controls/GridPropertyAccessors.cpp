/*
 * Gives typed access to a grid's Qt properties through the meta-object system. Getters go through
 * readAs and read, setters through write, and both reach the property by its cached index in
 * property(); SetCelHeight finds its invokable method through the same cache. A failure on these
 * paths ends in fail, which throws with the class and member name.
 */
#include "ui/controls/GridPropertyAccessors.h"

#include <QHash>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QVariant>

namespace {

// Property and method indexes by class and name, looked up once; -1 stays cached
// for a name the class does not have.
int cachedIndex(const QMetaObject* meta, const char* name, bool method)
{
    // The cache is shared by all grids and takes no lock, so calls have to come from one thread at
    // a time.
    static QHash<QPair<const QMetaObject*, QByteArray>, int> cache;
    // Properties and methods share the keys; the method's name carries its signature in
    // parentheses, so it cannot equal a property name.
    const auto key = qMakePair(meta, QByteArray(name));
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const int index = method ? meta->indexOfMethod(name) : meta->indexOfProperty(name);
    cache.insert(key, index);
    return index;
}

[[noreturn]] void fail(const QObject* grid, const char* name)
{
    // The exception holds bytes: the text goes in as UTF-8 and has to be decoded as such for
    // display.
    throw EGridPropertyError(QStringLiteral("グリッド %1 のプロパティ %2 を読み書きできません。")
                                 .arg(QLatin1String(grid->metaObject()->className()), QLatin1String(name))
                                 .toStdString());
}

QMetaProperty property(QObject* grid, const char* name)
{
    const int index = cachedIndex(grid->metaObject(), name, false);
    if (index < 0)
        fail(grid, name);
    return grid->metaObject()->property(index);
}

QVariant read(QObject* grid, const char* name)
{
    const QVariant v = property(grid, name).read(grid);
    if (!v.isValid())
        fail(grid, name);
    return v;
}

template <class T>
T readAs(QObject* grid, const char* name)
{
    const QVariant v = read(grid, name);
    // canConvert goes by the types alone, not by whether this particular value converts.
    if (!v.canConvert<T>())
        fail(grid, name);
    return v.value<T>();
}

void write(QObject* grid, const char* name, const QVariant& value)
{
    // The write fails for a read-only property or a value that cannot be converted to the
    // property's type.
    if (!property(grid, name).write(grid, value))
        fail(grid, name);
}

} // namespace

qint16 GetCols(QObject* grid) { return readAs<qint16>(grid, "Cols"); }
qint16 GetWindowDividerVert(QObject* grid) { return readAs<qint16>(grid, "WindowDividerVert"); }
qint16 GetWindowDividerHorz(QObject* grid) { return readAs<qint16>(grid, "WindowDividerHorz"); }
QString GetRowSep(QObject* grid) { return readAs<QString>(grid, "RowSep"); }
double GetRowHeightMin(QObject* grid) { return readAs<double>(grid, "RowHeightMin"); }
void SetRowHeightMin(QObject* grid, double value) { write(grid, "RowHeightMin", value); }
double GetColWidthMin(QObject* grid) { return readAs<double>(grid, "ColWidthMin"); }
void SetColWidthMin(QObject* grid, double value) { write(grid, "ColWidthMin", value); }
void SetRedraw(QObject* grid, bool value) { write(grid, "Redraw", value); }
qint16 GetRowsFrozen(QObject* grid) { return readAs<qint16>(grid, "RowsFrozen"); }
// fromValue keeps the variant a short; the plain constructor would make it an int.
void SetRowsFrozen(QObject* grid, qint16 value) { write(grid, "RowsFrozen", QVariant::fromValue(value)); }
QString GetRowsHeight(QObject* grid) { return readAs<QString>(grid, "RowsHeight"); }
QString GetColsWidth(QObject* grid) { return readAs<QString>(grid, "ColsWidth"); }
void SetColsWidth(QObject* grid, const QString& value)
{
    write(grid, "ColsWidth", value.isEmpty() ? QString() : value);
}
void SetNoBeep(QObject* grid, bool value) { write(grid, "NoBeep", value); }

void SetCelHeight(QObject* grid, qint16 index1, qint16 index2, double value)
{
    // indexOfMethod compares normalized signatures, so this text must stay without spaces.
    const int index = cachedIndex(grid->metaObject(), "CelHeight(short,short,double)", true);
    if (index < 0)
        fail(grid, "CelHeight");
    const QMetaMethod method = grid->metaObject()->method(index);
    if (!method.invoke(grid, Qt::DirectConnection, Q_ARG(short, index1), Q_ARG(short, index2), Q_ARG(double, value)))
        fail(grid, "CelHeight");
}
