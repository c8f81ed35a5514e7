#pragma once
// For tests of what the program writes in a folder others can write: a file that stands for one
// only its owner may write, in a folder of its own, and a link to it planted under the name the
// program is about to write; afterwards, whether that file and its folder are as they were.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "tools/testsupport/FolderHashes.h"

class PlantedLink
{
public:
    explicit PlantedLink(const QString& name) : m_aimed(m_dir.filePath(QStringLiteral("shadow")))
    {
        QFile file(m_aimed);
        m_planted = m_dir.isValid() && file.open(QIODevice::WriteOnly) && file.write("root's own\n") > 0;
        file.close();
        m_before = FolderHashes(m_dir.path());
        m_planted = m_planted && QFile::link(m_aimed, name);
    }
    bool Planted() const { return m_planted; }
    // The aimed file alone in its folder, with its bytes.
    bool Untouched() const { return FolderHashes(m_dir.path()) == m_before; }

private:
    QTemporaryDir m_dir;
    QString m_aimed;
    QStringList m_before;
    bool m_planted = false;
};
