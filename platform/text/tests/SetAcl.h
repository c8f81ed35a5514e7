#pragma once
// For tests of the others-can-write rule: setfacl's arguments applied to a file or folder; false
// when the tool (Debian's acl package) is missing or the file system keeps no ACLs.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

inline bool SetAcl(const QString& path, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(QStringLiteral("setfacl")).isEmpty())
        return false;
    QProcess p;
    p.start(QStringLiteral("setfacl"), arguments + QStringList {path});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
