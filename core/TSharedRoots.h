#pragma once
// The shared servers this computer reaches: every mounted network file system (nfs, cifs,
// smb3, sshfs) whose root holds the ShareDir folder, and the folders an operator added as
// shared roots. Each gets a letter A-Z that stays with its folder in the settings ini, so
// the shared catalogue, which keys its rows by that letter (DRIVELETTER), never mixes two
// servers' areas, numbers or "sv" names.
// Carries: TSharedRoot, ParseNetworkMounts, ScanSharedRoots, AddSharedRoot,
// SharedRootOverlapsOwnFolders, SharedRootLetter,
// SharedRootFolder.
//
// The mount point stands where a drive stood: a shared path is the host path
// <folder>/<ShareDir>/<area>, and its letter is the letter of the root folder holding it.

#include <QString>
#include <QStringList>

#include <vector>

struct TSharedRoot
{
    QString Letter;  // "A" .. "Z"
    QString Folder;  // the mount point or the added folder; holds ShareDir
    QString Source;  // what is mounted there ("//nas/share", "host:/export"); empty for an added folder
    bool Added = false;

    // "%s:\%s" of the letter and ShareDir: here the ShareDir folder inside Folder.
    QString ShareRoot() const;
    // The drive list's item text.
    QString Caption() const;
};

// The network file systems in the text of /proc/self/mountinfo, in file order: their mount
// points (octal escapes decoded) and sources; no letters yet.
std::vector<TSharedRoot> ParseNetworkMounts(const QString& mountInfo);

// The roots holding ShareDir in letter order: the network mounts of this process and the
// added folders. A root seen for the first time gets the first free letter, written to
// the settings ini; a root without a free letter is left out. Each shared root becomes a
// folder in which recursive copies and deletes may run.
std::vector<TSharedRoot> ScanSharedRoots();

// Adds a folder (or, when it is the ShareDir folder itself, the folder above it) as a
// shared root and gives its letter. False when the folder does not exist, overlaps the
// program's own folders, no letter is free or the settings cannot be written.
bool AddSharedRoot(const QString& folder, QString& letter);
// Whether the ShareDir folder of the root a folder stands for (as AddSharedRoot takes it)
// equals, holds or lies inside the local data root, the system database's folder or the
// program folder. Such a root would offer the program's own data as areas to copy over
// and delete; it is never added, and one found in the settings is left out of the scan.
bool SharedRootOverlapsOwnFolders(const QString& folder);

// The letter of the root holding the path (the longest root folder that contains it);
// the path's first character when no root does.
QString SharedRootLetter(const QString& path);
// The folder of a letter; empty when the letter names no root.
QString SharedRootFolder(const QString& letter);
