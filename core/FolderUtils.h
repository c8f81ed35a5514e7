#pragma once
// Paths, special folders and folder trees.
// Carries: ToHostPath, JoinPath, fnExcludeBackslash, fnIncludeBackslash, fnForceDirectories,
// fnGetSystemFolder, fnGetSystemDir, fnGetMyDocumentsFolder, fnGetAppDataFolder, fnGetSpecialFolder,
// fnGetEnvironment, fnGetUniversalName, fnGetShortPathName, fnGetSubFolderList, fnCheckSaveFolder, fnCheckSavePath, fnCheckSaveFilePath,
// CanonicalPath, fnIsSafeDirectory, fnRemoveDirectory, fnCopyDirectory.
//
// Paths use the host separator "/". A recursive delete or copy runs only on a folder
// strictly inside one of the safe roots: the data root (DATAROOT) and the roots added
// with AddSafeDirectoryRoot (data places, the shared-server root).

#include <QString>
#include <QStringList>

#include <functional>

// "a\b" written Windows-style becomes "a/b".
QString ToHostPath(const QString& path);
// "%s\%s": folder and name joined by one separator.
QString JoinPath(const QString& folder, const QString& name);
// Without / with a trailing separator; the root "/" stays "/".
QString fnExcludeBackslash(const QString& path);
QString fnIncludeBackslash(const QString& path);
// True when the folder exists or was created with its parents; the root is never created.
bool fnForceDirectories(const QString& path);

// The Windows system folder has no counterpart here: both give empty.
QString fnGetSystemFolder();
QString fnGetSystemDir();
// The user's documents folder, else the program folder; no trailing separator.
QString fnGetMyDocumentsFolder();
// The common application-data folder (both kinds: the host has one data root), else
// the program folder; no trailing separator.
QString fnGetAppDataFolder(bool common);
// "desktop" or "mydocument" (any case); the program folder otherwise or when none.
QString fnGetSpecialFolder(const QString& name);
// The user's own temporary folder, else def. It stands in for the per-user TEMP folder:
// a folder of mode 0700 made for this process with mkdtemp under $XDG_RUNTIME_DIR, or under
// the user's cache folder when there is no runtime folder, and removed when the process
// ends. Never the shared system temporary folder, where others could plant names.
QString fnGetEnvironment(const QString& def);
// The account's cache folder: $XDG_CACHE_HOME, else .cache in its home folder.
QString UserCacheFolder();
// A path's universal name: mounted shares already appear under their one name here, so
// every path is its own universal name.
QString fnGetUniversalName(const QString& path);
// A path's short form: file names here have no second, short form, so an existing file
// or folder is its own short form. A missing one throws std::runtime_error
// "ファイルが見つかりません。", as the conversion fails for it.
QString fnGetShortPathName(const QString& path);
// Sub-folders of an existing folder as names or full paths ("." and ".." left out).
QStringList fnGetSubFolderList(const QString& folder, bool namesOnly);

// The folder with a trailing separator; true. (The question about saving into the system
// drive's root applies only under user-account control, which this host does not have.)
bool fnCheckSaveFolder(QString& folder);
// fnCheckSaveFolder on the folder of a file path, the file name kept. False, with a warning,
// for a data set's own file (DataFileOutputRefusal).
bool fnCheckSavePath(QString& filePath);

// A save dialog as the caller runs it (core has no widgets): starts from file, and on
// acceptance returns true with file set to the chosen path.
using SaveDialogFn = std::function<bool(QString& file)>;
// Runs the save dialog; true and the chosen file when one was chosen, false and file
// unchanged when cancelled. (The system drive's root question that would reopen the
// dialog applies only under user-account control, which this host does not have.)
bool fnCheckSaveFilePath(const SaveDialogFn& saveDialog, QString& file);

// The canonical form of a path that may not exist yet: its deepest existing ancestor with
// every link and ".." resolved, the rest appended; empty for an empty path.
QString CanonicalPath(const QString& path);

void AddSafeDirectoryRoot(const QString& root);
// False for an empty path, the root, the home folder, the system database's folder, the
// program folder, a folder above either of them or holding a system database, and any
// path whose canonical form is not strictly inside a safe root.
bool fnIsSafeDirectory(const QString& path);
// Deletes a file, a folder tree, or the files matching a pattern in the last path
// component; to the trash when asked. An unsafe path is refused with
// "ルート・システムディレクトリは、削除できません。<%s> "; showErrors reports other failures.
bool fnRemoveDirectory(const QString& path, bool toRecycleBin, bool showErrors);
// Copies a file, a folder tree or the matches of a pattern into the target folder (a single
// folder onto a missing target becomes the target), overwriting, creating folders silently.
// An unsafe source or target is refused with "指定ディレクトリ[%s->%s]の複写・移動はできません。".
// Each file goes through the checked write; the first that fails is shown with its name
// and the system's reason. A new file gets its source's mode, or owner-only (0600) with
// ownerOnlyFiles, whatever the umask.
bool fnCopyDirectory(const QString& source, const QString& target, bool ownerOnlyFiles = false);
