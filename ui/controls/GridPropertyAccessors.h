#pragma once
// Reading and writing a spreadsheet grid's properties by name: GetCols,
// GetWindowDividerVert, GetWindowDividerHorz, GetRowSep, Get/SetRowHeightMin,
// Get/SetColWidthMin, SetRedraw, Get/SetRowsFrozen, GetRowsHeight,
// Get/SetColsWidth, SetCelHeight and SetNoBeep.
//
// Any grid object serves that declares these Qt properties ("Cols", "Redraw", ...)
// with the accessor's value type, and the invokable method CelHeight(short, short,
// double) for the cell height by its two indexes. Each name is looked up once per
// class and the answer kept (a property's index differs between classes); a name
// the class does not have, or a value it refuses, throws EGridPropertyError.

#include <QString>

#include <stdexcept>

class QObject;

class EGridPropertyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

qint16 GetCols(QObject* grid);
qint16 GetWindowDividerVert(QObject* grid);
qint16 GetWindowDividerHorz(QObject* grid);
QString GetRowSep(QObject* grid);
double GetRowHeightMin(QObject* grid);
void SetRowHeightMin(QObject* grid, double value);
double GetColWidthMin(QObject* grid);
void SetColWidthMin(QObject* grid, double value);
void SetRedraw(QObject* grid, bool value);
qint16 GetRowsFrozen(QObject* grid);
void SetRowsFrozen(QObject* grid, qint16 value);
QString GetRowsHeight(QObject* grid);
QString GetColsWidth(QObject* grid);
void SetColsWidth(QObject* grid, const QString& value); // an empty text goes as a null string
void SetCelHeight(QObject* grid, qint16 index1, qint16 index2, double value);
void SetNoBeep(QObject* grid, bool value);
