#pragma once
// Whether the folder of a catalogue row is one that a paste, a restore or a delete may
// replace or remove. Rows are text in a database that anyone with the account can write,
// so the folder is judged on the disk before anything is offered: it must be a data-set
// folder directly inside one of the folders its row belongs in (the data folder, a data
// place, a shared root, or a consolidated set's folder for its distributed sets), not a
// link, not the folder of a system database, and no other row's folder; the data set's
// database file in it, when there is one, must be a file of that folder's own.
// Carries: DataSetFolderFault, CheckDataSetFolder, IsOwnDatabaseFile, DataFileOutputRefusal, IsOwnDataSetFolder,
// OwnDataSetFolderFault,
// DataFolderWriteRefusal, DataSetFolderRefusal, DataRootRefusal, SharedFolderRefusal,
// SharedAreaRefusal.

#include <QString>
#include <QStringList>

enum class DataSetFolderFault { None, Empty, Misplaced, Link, SystemFolder, OtherRow, ForeignDatabase, OpenToOthers,
                                NotOwn };

// folder: the row's folder. parents: the folders it may lie directly in. otherRows: the
// folders of the other rows (a row's own distributed sets are not "other"). local: the
// folders are on this computer and are judged in canonical form (links and ".." resolved);
// otherwise they are on the database server and only their text can be judged.
DataSetFolderFault CheckDataSetFolder(const QString& folder, const QStringList& parents, const QStringList& otherRows,
                                      bool local);

// Whether a database file on this computer is one that a restore or a rebuild may shut down
// and replace: absent, or a regular file with no other name (lstat: no symbolic link, no
// hard link) whose canonical path lies in its folder. Anything else may be another data
// set's database, which the engine would shut down through this name.
bool IsOwnDatabaseFile(const QString& file);

// A file a road writes under a name the operator or a calling program chose (a log, an
// intermediate file, an export) is never a data set's own: one bearing the name of a data set's
// database or information file, or any database whatever its name (the system's, a safety copy),
// would replace a data set's books, which only the data-set gate's roads may do. The refusal's
// text when the file is one, else empty.
QString DataFileOutputRefusal(const QString& file);

// Whether a folder on this computer is this account's own and no other account may write into
// it: only then can no one else swap a file of theirs in under a name that was checked.
bool IsOwnDataSetFolder(const QString& folder);

// Why a folder on this computer is not this account's own: NotOwn (another account's, a link,
// or no folder at all), OpenToOthers (another account may write into it), else None.
DataSetFolderFault OwnDataSetFolderFault(const QString& folder);

// What refuses a road that writes in a data-set folder on this computer (a paste, a copy, a
// save, a restore, a receive, the wizard's settings) before it makes, moves or downloads
// anything; empty when it may go ahead. Both the folder and the folder it lies in must be this
// account's alone: new data sets, a paste's staging copy and its swap are made in the latter.
// A folder not made yet is not judged; the folder it will be made in is.
QString DataFolderWriteRefusal(const QString& folder);

// What the operator is told when a row's folder is refused.
QString DataSetFolderRefusal(DataSetFolderFault fault, const QString& folder);

// What refuses a program's start in its data root: the data root and the folders the program
// keeps there (settings, logs, work files), where they already stand, must each be this
// account's own, not a link, and written by no one else, and the way to the data root from the
// file system's root (the common folder among it) must hold no folder or link of another account
// but root and no folder another account may write into without the sticky bit; links of this
// account or root are followed and judged to their end. The program judges them once, before
// it makes or writes anything there, so every run's files later lie in folders no one else can
// swap. Empty when the program may start. appTitle names the program in the refusal.
QString DataRootRefusal(const QString& dataRoot, const QStringList& folders, const QString& appTitle);

// What refuses a road that makes its work folder in a folder of the data root: head, then why
// the folder is another's or open to others, the folder and the way out; empty when the folder
// is this account's alone or not made yet.
QString SharedFolderRefusal(const QString& head, const QString& folder);

// What refuses a road of the shared list in a folder of a shared root (the root, an area or a
// distributed set's folder in one): a shared root is written by the office's accounts of several
// computers by design, so the folder may be another account's and writable by its group, but
// only where that group is one of this account's groups; a link, a folder that is no folder,
// one others may write, or one that another account's group may write is refused with why and
// the way out. Empty when the road may go ahead.
QString SharedAreaRefusal(const QString& folder);
