#pragma once
// The loopback relay stand-ins of the relaystub fixture: their ports, CAs and
// state folder, and helpers to set folders, inject faults and read what arrived.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QString>

#include <stdexcept>

#include "exchange/relay/TRelaySettings.h"

struct RelayStub
{
    QString relayPort, ftpPort, cloudPort, ca, otherCa, root;

    RelayStub()
    {
        QFile env(QProcessEnvironment::systemEnvironment().value(QStringLiteral("QX_TEST_RELAY_ENV")));
        if (!env.open(QIODevice::ReadOnly))
            throw std::runtime_error("the relaystub fixture has not written its env file");
        for (const QByteArray& line : env.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            const QByteArray key = line.left(eq);
            const QString value = QString::fromUtf8(line.mid(eq + 1));
            if (key == "QX_RELAY_PORT") relayPort = value;
            else if (key == "QX_FTP_PORT") ftpPort = value;
            else if (key == "QX_CLOUD_PORT") cloudPort = value;
            else if (key == "QX_RELAY_CA") ca = value;
            else if (key == "QX_RELAY_OTHER_CA") otherCa = value;
            else if (key == "QX_RELAY_ROOT") root = value;
        }
    }

    TRelaySettings Settings() const
    {
        TRelaySettings s;
        s.Host = QStringLiteral("localhost");
        s.Port = relayPort.toInt();
        s.CaFile = ca;
        s.FtpPort = ftpPort.toInt();
        s.ConnectTimeoutMs = 5000;
        s.ReadTimeoutMs = 5000;
        s.Serial = QStringLiteral("SN123");
        return s;
    }

    // A slow line whose bounds a test sets: 2 s to connect and for a reply, at least 1 KiB a
    // second, and no more than `slowS` seconds below that.
    TRelaySettings SlowLineSettings(int slowS) const
    {
        TRelaySettings s = Settings();
        s.ConnectTimeoutMs = 2000;
        s.ReadTimeoutMs = 2000;
        s.MinTransferRate = 1024;
        s.SlowTransferTimeS = slowS;
        return s;
    }

    void Write(const QString& name, const QByteArray& bytes) const
    {
        QSaveFile f(QDir(root).filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            throw std::runtime_error("cannot write stub file");
    }

    QByteArray Read(const QString& name) const
    {
        QFile f(QDir(root).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Raw bytes of the requests received so far, oldest first.
    QList<QByteArray> Requests() const
    {
        QList<QByteArray> out;
        const QDir dir(QDir(root).filePath(QStringLiteral("requests")));
        for (const QString& f : dir.entryList(QDir::Files, QDir::Name))
            out << Read(QStringLiteral("requests/") + f);
        return out;
    }
};
