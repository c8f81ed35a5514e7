#pragma once
// For the module tests: a fixture system with data set 1 connected, its communication
// IDs set, the relay stand-in's folders arranged per test, transfers that record their
// calls, and no pause between the steps.

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <map>
#include <memory>

#include "core/TACCINF.h"
#include "core/TAppInfoRec.h"
#include "core/TSystemDef.h"
#include "exchange/datatusin/DataTusinTransfers.h"
#include "exchange/datatusin/TfmDataTusin.h"
#include "exchange/datatusin/TfmWaitMess.h"
#include "exchange/datatusin/TransferPause.h"
#include "exchange/relay/TxPzConv.h"
#include "exchange/relay/tests/RelayStub.h"
#include "core/FolderUtils.h"
#include "platform/text/Cp932.h"
#include "platform/text/tests/ProcessNames.h"
#include "platform/db/FbTransaction.h"
#include "tools/fixture/Fixture.h"
#include "tools/testsupport/SystemDbTest.h"

// The boxes of a transfer the operator stopped in its step window.
inline const QString msgSendCancelled
    = QStringLiteral("　\r\n送信を中止しました。\r\n中継サーバーのデータは変更されていません。\r\n ");
inline const QString msgReceiveCancelled
    = QStringLiteral("　\r\n受信を中止しました。\r\n現在利用中のデータは変更されていません。\r\n ");

// The module's question before a send to the relay server.
inline const QString msgSendAsk = QStringLiteral("  \r\n中継サーバーにデータを送信します。\r\n ");

// The operator's cancel in the step window of a transfer, at the moment it waits for: as
// soon as the step `step` shows as running (and, with `moving`, once the window shows bytes
// moved), Esc is pressed in the window, or its キャンセル is clicked. It looks whenever the
// transfer lets events through, which is when the operator's keys reach it too.
class CancelAtStep
{
public:
    CancelAtStep(TfmDataTusin& form, const QString& step, bool byButton = false, bool moving = false)
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this, &form, step, byButton, moving] {
            TfmWaitMess* w = form.WaitMess();
            if (m_pressed || !w)
                return;
            bool running = false;
            for (int n = 1; n <= 5; ++n)
                running = running || (w->Box(n)->isVisible() && w->Box(n)->text() == step + QStringLiteral("　実行中"));
            const QString shown = w->findChild<QLabel*>(QStringLiteral("lblProgress"))->text();
            if (!running || (moving && !(shown.contains(QStringLiteral("バイト/秒")) && !shown.startsWith(u'0'))))
                return;
            m_pressed = true;
            if (byButton)
                QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
            else
                QTest::keyClick(w, Qt::Key_Escape);
        });
        m_timer.start();
    }
    bool Pressed() const { return m_pressed; }

private:
    QTimer m_timer;
    bool m_pressed = false;
};

// One relay folder's contents in the stand-in.
struct StubFolder
{
    QString name;
    QString start = QStringLiteral("2019-04-01 00:00:00");
    QString end = QStringLiteral("2020-03-31 00:00:00");
    QString password = QStringLiteral("cbpass");
    QString version = QStringLiteral("1000");
};

class DataTusinTest : public SystemDbTest
{
protected:
    RelayStub stub;
    QStringList calls;          // what the fake transfers were asked to do
    bool sendResult = true;     // what the fake send answers
    bool receiveResult = true;  // what the fake receive answers
    bool transferThrows = false;
    qsizetype requestsBefore = 0; // the stand-in keeps the requests of earlier tests

    void SetUp() override
    {
        SystemDbTest::SetUp();
        ASSERT_TRUE(d->fnAccDatConnected(QString(), SystemDef().DataDir, false));
        ASSERT_TRUE(d->fnGetAccInfo());
        TACCINF& acc = AccInf();
        acc.WEB_HOLDER = QStringLiteral("QX0001");
        acc.PASWORD = QStringLiteral("pw");
        acc.TUSIN_HOLDER[1] = QStringLiteral("CB0001");
        acc.TUSIN_PASWORD[1] = QStringLiteral("cbpass");
        SetTransferPause(std::chrono::milliseconds(0));
        TDataTusinTransfers& t = DataTusinTransfers();
        t = TDataTusinTransfers{};
        t.SendCashBook = [this](TfmDataTusin& form) {
            calls << QStringLiteral("send %1").arg(form.SyoriType);
            if (transferThrows)
                throw std::runtime_error("broken pipe");
            return sendResult;
        };
        t.ReceiveCashBook = [this](TfmDataTusin&, int entry) {
            calls << QStringLiteral("receive %1").arg(entry);
            if (transferThrows)
                throw std::runtime_error("broken pipe");
            return receiveResult;
        };
        SetFolders({});
        requestsBefore = stub.Requests().size();
    }

    void TearDown() override
    {
        DataTusinTransfers() = TDataTusinTransfers{};
        SetTransferPause(std::chrono::milliseconds(480));
        SystemDbTest::TearDown();
    }

    static QString base64(const QString& name)
    {
        return QString::fromLatin1(TxPzConv().EncodeBase64(Cp932::FromUnicode(name)));
    }

    // Folders 1-10 of both communication IDs; the ones not given are empty.
    void SetFolders(const std::map<int, StubFolder>& folders)
    {
        QJsonArray list;
        for (int n = 1; n <= 10; ++n) {
            const auto it = folders.find(n);
            QJsonObject f;
            const bool data = it != folders.end();
            f[QStringLiteral("DataName")] = data ? base64(it->second.name) : QString();
            f[QStringLiteral("TermNo")] = data ? QStringLiteral("19") : QString();
            f[QStringLiteral("PeriodStart")] = data ? it->second.start : QStringLiteral("0000-00-00 00:00:00");
            f[QStringLiteral("PeriodEnd")] = data ? it->second.end : QStringLiteral("0000-00-00 00:00:00");
            f[QStringLiteral("SentAt")] = data ? QStringLiteral("2020-05-01 10:00:00") : QStringLiteral("0000-00-00 00:00:00");
            f[QStringLiteral("DataPassword")] = data ? it->second.password : QString();
            f[QStringLiteral("VersionCode")] = data ? it->second.version : QString();
            f[QStringLiteral("ReceivedAt")] = QStringLiteral("0000-00-00 00:00:00");
            list.append(f);
        }
        QJsonObject root;
        for (const char* id : {"QX0001", "CB0001"}) {
            QJsonObject account;
            account[QStringLiteral("ftp_host")] = QStringLiteral("localhost");
            account[QStringLiteral("ftp_password")] = QStringLiteral("ftp-secret");
            account[QStringLiteral("folders")] = list;
            root[QLatin1String(id)] = account;
        }
        stub.Write(QStringLiteral("folders.json"), QJsonDocument(root).toJson());
    }

    // The delete requests (1750) sent so far, as their folder numbers.
    QStringList DeletedFolders() const
    {
        QStringList out;
        for (const QByteArray& r : stub.Requests().mid(requestsBefore)) {
            const QByteArray line = r.left(r.indexOf("\r\n"));
            if (line.contains("Scode=1750"))
                out << QString::fromLatin1(line.mid(line.indexOf("fSname=") + 7, 2));
        }
        return out;
    }

    std::unique_ptr<TfmDataTusin> MakeForm(int syoriType)
    {
        auto form = std::make_unique<TfmDataTusin>();
        form->RelaySettings = stub.Settings();
        form->SetParams({QStringLiteral("SyoriType=%1").arg(syoriType)});
        return form;
    }
};

// For the transfers that really run: the relay folders of both communication IDs
// emptied, no fault pending, the cipher key's prefix set, and the work folders: the
// suite's temp folder (the restore's work area) and the environment's TEMP.
class RelayTransferTest : public DataTusinTest
{
protected:
    void SetUp() override
    {
        DataTusinTest::SetUp();
        AppInfo().FileKeyPrefix = QStringLiteral("Ab12Cd");
        for (const char* id : {"QX0001", "CB0001"})
            QDir(stub.root + QStringLiteral("/ftp/") + QLatin1String(id)).removeRecursively();
        QFile::remove(stub.root + QStringLiteral("/ftp-fault"));
        QFile::remove(stub.root + QStringLiteral("/control-reply"));
        SystemDef().DATAROOT = FixtureLayout::DataRoot(folder.Root());
        SystemDef().TEMPDIR = SystemDef().DATAROOT + QStringLiteral("/temp");
        SystemDef().WINTEMPDIR = folder.Root() + QStringLiteral("/wintemp");
        QDir().mkpath(SystemDef().TEMPDIR);
        QDir().mkpath(SystemDef().WINTEMPDIR);
    }

    void TearDown() override
    {
        AppInfo().FileKeyPrefix.clear();
        DataTusinTest::TearDown();
    }

    // A file of a relay folder as the stand-in keeps it.
    QString remote(const QString& name, int folderNo = 1, const char* id = "QX0001") const
    {
        return stub.root + QStringLiteral("/ftp/%1/%2/").arg(QLatin1String(id)).arg(folderNo, 2, 10, QLatin1Char('0'))
            + name;
    }

    void putRemote(const QString& name, const QByteArray& bytes, int folderNo = 1, const char* id = "QX0001") const
    {
        const QString file = remote(name, folderNo, id);
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    void fault(const char* text) const { stub.Write(QStringLiteral("ftp-fault"), text); }

    // The work folders that transfers left in the suite's temporary folder: none once they
    // have ended, whichever way.
    static QStringList workFolders()
    {
        return QDir(SystemDef().TEMPDIR).entryList({QStringLiteral("qxwork-*")}, QDir::AllEntries | QDir::Hidden);
    }

    // The uploads that sends left in a relay folder under their own names.
    QStringList uploadsLeft(int folderNo = 1) const
    {
        return QDir(remote(QString(), folderNo)).entryList({QStringLiteral("qxacc.wen.part*")}, QDir::Files | QDir::Hidden);
    }

    // A work folder as a run killed in it leaves it: its held file, which nobody holds, naming a
    // process this computer proves gone (this one's id with another start time), and a work file.
    static void plantKilledWorkFolder(const char* workFile, const char* text)
    {
        const QString killed = JoinPath(SystemDef().TEMPDIR, QStringLiteral("qxwork-Kd9x2q"));
        ASSERT_TRUE(QDir().mkpath(killed));
        const auto write = [&](const char* name, const QByteArray& content) {
            QFile left(JoinPath(killed, QLatin1String(name)));
            ASSERT_TRUE(left.open(QIODevice::WriteOnly));
            ASSERT_EQ(left.write(content), content.size());
        };
        write(".qxtmp-a1b2c3", ProcessNames(ProcessIdentity::This()).LaterStart.Text().toLatin1());
        write(workFile, text);
    }

    // The last control request, whole.
    QByteArray lastRequest() const { return stub.Requests().constLast(); }

    // One statement on the open data set.
    void execDat(const QString& sql)
    {
        FbTransactionGuard tr(d->IBTransactionDAT);
        FbQuery q(tr, sql);
        q.ExecQuery();
        tr.Commit();
    }
};
