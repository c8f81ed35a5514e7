#pragma once
// What moves with every change to a data set's database, so that a bring-back can tell a server
// data set changed while it was carried out even where its journal count is the same.
// Carries: DataChangeStamp.

#include <QString>

// For each table of the database (in name order): its format, which a change of its columns
// moves; its row count, which a delete moves; and the highest record version among its rows,
// which every insert and update moves (a row's version is the transaction that wrote it, and
// transaction numbers only grow). Hashed into one text. Empty when it cannot be read, which the
// caller takes for "cannot tell", never for "unchanged".
QString DataChangeStamp(const QString& folder);
