#pragma once
// What a test compares to show that a run changed nothing in a folder: each file's name (hidden
// ones too) and the SHA-256 of its bytes, in name order.

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

inline QStringList FolderHashes(const QString& folder)
{
    QStringList files;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        QFile file(f.filePath());
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        files << f.fileName() + u' ' + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
    return files;
}

// The same for every file below the folders, each named by its whole path, in path order; the
// file `except` (a database the catalogue writes meanwhile, say) left out.
inline QStringList TreeHashes(const QStringList& folders, const QString& except = {})
{
    QStringList files;
    for (const QString& top : folders) {
        QDirIterator it(top, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path == except)
                continue;
            QFile file(path);
            const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
            files << path + u' ' + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        }
    }
    files.sort();
    return files;
}

// TreeHashes with each database (".fdb") by its size instead of its bytes: the engine notes every
// attachment in a database's header, so its bytes change under a mere look.
inline QStringList TreeHashesBesideDatabases(const QStringList& folders)
{
    QStringList out;
    for (const QString& line : TreeHashes(folders)) {
        const QString path = line.section(u' ', 0, 0);
        out << (path.endsWith(QLatin1String(".fdb")) ? path + u' ' + QString::number(QFileInfo(path).size()) : line);
    }
    return out;
}
