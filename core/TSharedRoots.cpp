/*
 * Finds the shared roots, gives each a lasting letter and translates between letters and folders.
 * Two ini sections carry the state: SHAREDROOT maps letters to folders, and SHAREDROOTADD lists
 * the folders an operator added. ScanSharedRoots merges the mounts with the added folders, filters
 * them and assigns letters; AddSharedRoot only writes the settings, so a new root appears with the
 * next scan. The lookups read SHAREDROOT alone and therefore also know roots that are not mounted
 * now.
 */
#include "core/TSharedRoots.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <map>

#include "core/AppGlobals.h"
#include "core/FolderUtils.h"
#include "core/TSystemDef.h"
#include "platform/text/TIniFile.h"

namespace {

// Every root that ever got a letter, and the roots an operator added (letter=folder).
const QString kLetterSection = QStringLiteral("SHAREDROOT");
const QString kAddedSection = QStringLiteral("SHAREDROOTADD");

const QStringList kNetworkTypes = {QStringLiteral("nfs"), QStringLiteral("nfs4"), QStringLiteral("cifs"),
                                   QStringLiteral("smb3"), QStringLiteral("smbfs"), QStringLiteral("fuse.sshfs"),
                                   QStringLiteral("sshfs")};

TIniFile settings()
{
    TIniFile ini(SystemDef().INIFILE);
    ini.SetCreateMode(0600); // the settings file also holds the database password
    return ini;
}

// letter -> folder of a section.
std::map<QString, QString> readSection(const QString& section)
{
    std::map<QString, QString> out;
    if (SystemDef().INIFILE.isEmpty())
        return out;
    for (const QString& line : settings().ReadSectionValues(section)) {
        const int eq = line.indexOf(QLatin1Char('='));
        // Accepts only keys of one capital letter. The split is at the first '=', so a folder name
        // may itself contain that character.
        if (eq == 1 && line.at(0) >= QLatin1Char('A') && line.at(0) <= QLatin1Char('Z'))
            out[line.left(1)] = line.mid(eq + 1);
    }
    return out;
}

QString decodeMountField(const QString& field)
{
    QByteArray out;
    const QByteArray in = field.toUtf8();
    for (int i = 0; i < in.size(); ++i) {
        // Mount fields carry special characters as a backslash and three octal digits: "\040" is
        // 32, a space. Decoding works on bytes, so UTF-8 sequences are put together before the
        // final conversion. A backslash without a valid octal number stays as it is.
        if (in[i] == '\\' && i + 3 < in.size()) {
            bool ok = false;
            const int code = in.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(in[i]);
    }
    return QString::fromUtf8(out);
}

// The letter of a folder, given (and stored) when it has none; empty when none is free.
QString letterFor(std::map<QString, QString>& letters, const QString& folder)
{
    for (const auto& [letter, known] : letters)
        if (known == folder)
            return letter;
    for (char c = 'A'; c <= 'Z'; ++c) {
        const QString letter(QLatin1Char{c});
        if (letters.count(letter) == 0) {
            // The letter is stored before it enters the map, so the map holds no letter that the
            // settings lack.
            if (!settings().WriteString(kLetterSection, letter, folder))
                return QString();
            letters[letter] = folder;
            return letter;
        }
    }
    return QString();
}

void registerSafeRoot(const QString& shareRoot)
{
    // Remembers the roots for the life of the process, so repeated scans register each one once.
    static QSet<QString> registered;
    if (!registered.contains(shareRoot)) {
        registered.insert(shareRoot);
        AddSafeDirectoryRoot(shareRoot);
    }
}

bool isInside(const QString& path, const QString& folder)
{
    const QString f = fnExcludeBackslash(folder);
    // The closing separator keeps "/mnt/nas2" from counting as inside "/mnt/nas".
    return path == f || path.startsWith(fnIncludeBackslash(f));
}

// The root folder an operator's folder stands for: the folder itself, or the folder above
// it when it is the ShareDir folder.
QString rootOf(const QString& folder)
{
    QString root = fnExcludeBackslash(ToHostPath(folder));
    if (root.isEmpty())
        return root;
    root = QFileInfo(root).absoluteFilePath();
    // An operator may pick either level: "/mnt/nas" and the ShareDir folder directly below it both
    // give "/mnt/nas", and so the same letter.
    if (QFileInfo(root).fileName() == ShareDirName)
        root = QFileInfo(root).absolutePath();
    return root;
}

// Whether the ShareDir folder of a root equals, holds or lies inside one of this
// program's own folders (compared in canonical form, links resolved).
bool overlapsOwnFolders(const QString& root)
{
    const QString share = CanonicalPath(JoinPath(root, ShareDirName));
    const TSystemDef& sd = SystemDef();
    for (const QString& own : {sd.DATAROOT, sd.SYSDIR, sd.PROGDIR}) {
        if (own.trimmed().isEmpty())
            continue;
        const QString folder = CanonicalPath(own);
        // Tested both ways, because a share above an own folder would expose it just as one below
        // it would.
        if (isInside(share, folder) || isInside(folder, share))
            return true;
    }
    return false;
}

} // namespace

QString TSharedRoot::ShareRoot() const
{
    return JoinPath(Folder, ShareDirName);
}

QString TSharedRoot::Caption() const
{
    return Source.isEmpty() ? QStringLiteral("%1: %2").arg(Letter, Folder)
                            : QStringLiteral("%1: [%2] %3").arg(Letter, Source, Folder);
}

std::vector<TSharedRoot> ParseNetworkMounts(const QString& mountInfo)
{
    std::vector<TSharedRoot> out;
    for (const QString& line : mountInfo.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The number of optional fields varies, so the type and source are located from the dash.
        // In "36 35 0:40 / /mnt/nas rw shared:1 - cifs //nas/share rw" the dash is field 7, the
        // type field 8 and the source field 9; the mount point is always field 4. With six fixed
        // fields in front, a dash before index 6 means a malformed line.
        const int dash = static_cast<int>(f.indexOf(QStringLiteral("-")));
        if (dash < 6 || dash + 2 >= f.size() || !kNetworkTypes.contains(f.at(dash + 1)))
            continue;
        TSharedRoot r;
        r.Folder = decodeMountField(f.at(4));
        r.Source = decodeMountField(f.at(dash + 2));
        out.push_back(r);
    }
    return out;
}

std::vector<TSharedRoot> ScanSharedRoots()
{
    std::vector<TSharedRoot> candidates;
    QFile mountInfo(QStringLiteral("/proc/self/mountinfo"));
    // If the mount table cannot be opened, the scan goes on with the added folders alone.
    if (mountInfo.open(QIODevice::ReadOnly))
        candidates = ParseNetworkMounts(QString::fromUtf8(mountInfo.readAll()));
    for (const auto& [letter, folder] : readSection(kAddedSection)) {
        TSharedRoot r;
        r.Folder = folder;
        r.Added = true;
        candidates.push_back(r);
    }
    std::map<QString, QString> letters = readSection(kLetterSection);
    std::map<QString, TSharedRoot> roots; // by letter
    for (TSharedRoot& r : candidates) {
        // A root over the program's own folders (added before this check existed) would
        // list the data folder as an area: it is left out and gets no safe root.
        if (!QFileInfo(r.ShareRoot()).isDir() || overlapsOwnFolders(r.Folder))
            continue;
        // Letters are given out only after the checks above, so a mount without ShareDir uses up
        // none of the 26.
        r.Letter = letterFor(letters, r.Folder);
        // A folder that is both mounted and added finds the same letter twice. Mounts come first
        // among the candidates, so the entry with its Source is kept.
        if (r.Letter.isEmpty() || roots.count(r.Letter) != 0)
            continue;
        registerSafeRoot(r.ShareRoot());
        roots[r.Letter] = r;
    }
    std::vector<TSharedRoot> out;
    for (auto& [letter, r] : roots)
        out.push_back(r);
    return out;
}

bool AddSharedRoot(const QString& folder, QString& letter)
{
    letter.clear();
    // ShareDir itself need not exist yet; the scan skips the root until it does.
    if (folder.trimmed().isEmpty() || !QFileInfo(ToHostPath(folder)).isDir() || SharedRootOverlapsOwnFolders(folder))
        return false;
    const QString root = rootOf(folder);
    std::map<QString, QString> letters = readSection(kLetterSection);
    letter = letterFor(letters, root);
    if (letter.isEmpty())
        return false;
    // SHAREDROOT already holds the letter at this point. If this write fails the letter stays
    // reserved for the folder, and a later attempt finds it again.
    if (!settings().WriteString(kAddedSection, letter, root)) {
        letter.clear();
        return false;
    }
    return true;
}

bool SharedRootOverlapsOwnFolders(const QString& folder)
{
    const QString root = rootOf(folder);
    return !root.isEmpty() && overlapsOwnFolders(root);
}

QString SharedRootLetter(const QString& path)
{
    QString best, bestFolder;
    for (const auto& [letter, folder] : readSection(kLetterSection)) {
        // The longest folder wins for nested roots: with A on "/mnt" and B on "/mnt/nas", the path
        // "/mnt/nas/x" gives B.
        if (isInside(path, folder) && folder.size() > bestFolder.size()) {
            best = letter;
            bestFolder = folder;
        }
    }
    return best.isEmpty() ? path.left(1) : best;
}

QString SharedRootFolder(const QString& letter)
{
    const std::map<QString, QString> letters = readSection(kLetterSection);
    // Only the first character counts, in either case, so "b:" finds the folder of B. An empty
    // letter matches no key.
    const auto it = letters.find(letter.left(1).toUpper());
    return it == letters.end() ? QString() : it->second;
}
