#pragma once
// Shared set-up of the data-module tests: a fresh built system in a temporary
// folder, the environment record pointing at it, a data module, and recorders
// for the message and terminate hooks.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/AppGlobals.h"
#include "core/FbErrorLog.h"
#include "core/Hooks.h"
#include "core/MessageHook.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/text/Cp932.h"
#include "tools/fixture/FixtureTestFolder.h"

struct MessageRecorder
{
    std::vector<std::pair<QString, TMsgDlgType>> shown;
    int terminateRequests = 0;

    MessageRecorder()
    {
        MessageHook = [this](const QString& text, TMsgDlgType type) { shown.emplace_back(text, type); };
        TerminateHook = [this] { ++terminateRequests; };
    }
    ~MessageRecorder()
    {
        MessageHook = nullptr;
        TerminateHook = nullptr;
    }
};

class DmTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetSystemDef();
        ConnectMode = 0;
        RunMode = 0;
        EditionKind = 0;
        ConnectionLost = false;
        VerifyHook = nullptr;
        RecordDataUseHook = nullptr;
        // The built-in file names (other tests load application information that changes them).
        SysDbFileName = QStringLiteral("qxaccdef.fdb");
        DataDbFileName = QStringLiteral("qxacc.fdb");
        TSystemDef& sd = SystemDef();
        sd.SYSDIR = folder.SysDir();
        sd.DataDir = folder.DataSetFolder(1);
        sd.LOGDIR = folder.Root() + QStringLiteral("/log");
        sd.USER = QStringLiteral("SYSDBA");
        sd.PASSWORD = QStringLiteral("masterkey");
        sd.PCNAME = QStringLiteral("PC01");
        sd.GROUPID = 10000;
        sd.OPNO = 10000 * 10000 + 10;
        d = std::make_unique<TDM>();
    }
    void TearDown() override
    {
        d.reset();
        VerifyHook = nullptr;
        RecordDataUseHook = nullptr;
        ConnectionLost = false;
        ConnectMode = 0;
    }

    // The lines of a Shift_JIS CRLF log file.
    static QStringList logLines(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = Cp932::ToUnicode(f.readAll()).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    QString logFile(const char* ext) const
    {
        return SystemDef().LOGDIR + QStringLiteral("/ErrFbAccess.") + QLatin1String(ext);
    }

    FixtureTestFolder folder;
    MessageRecorder messages;
    std::unique_ptr<TDM> d;
};
