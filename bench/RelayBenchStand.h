#pragma once
// The loopback relay stand-ins for a benchmark: started in a temporary folder (by
// scripts/relaystub), their ports and CA read back, the communication ID "QX0001" with
// the FTP password "bench-secret", and a netrc file that gives curl the same log-in
// (never on its command line). Stopped when the object goes.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include "exchange/relay/TRelaySettings.h"

struct RelayBenchStand
{
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX")};
    TRelaySettings settings;
    QString state; // the stand-ins' state folder
    bool up = false;

    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    ~RelayBenchStand()
    {
        if (up)
            QProcess::execute(QStringLiteral(QX_SOURCE_DIR "/scripts/relaystub"), {QStringLiteral("stop"), file("stub")});
    }

    bool Start()
    {
        if (QProcess::execute(QStringLiteral(QX_SOURCE_DIR "/scripts/relaystub"), {QStringLiteral("start"), file("stub")}) != 0)
            return false;
        up = true;
        QFile env(file("stub/env"));
        if (!env.open(QIODevice::ReadOnly))
            return false;
        settings.Host = QStringLiteral("localhost");
        for (const QByteArray& line : env.readAll().split('\n')) {
            const QByteArray key = line.left(line.indexOf('='));
            const QString value = QString::fromUtf8(line.mid(line.indexOf('=') + 1));
            if (key == "QX_RELAY_PORT")
                settings.Port = value.toInt();
            else if (key == "QX_FTP_PORT")
                settings.FtpPort = value.toInt();
            else if (key == "QX_RELAY_CA")
                settings.CaFile = value;
            else if (key == "QX_RELAY_ROOT")
                state = value;
        }
        QFile folders(state + QStringLiteral("/folders.json"));
        QFile netrc(file("netrc"));
        if (!folders.open(QIODevice::WriteOnly) || !netrc.open(QIODevice::WriteOnly))
            return false;
        folders.write(R"({"QX0001": {"ftp_host": "localhost", "ftp_password": "bench-secret"}})");
        netrc.write("machine localhost login QX0001 password bench-secret\n");
        return true;
    }
};
