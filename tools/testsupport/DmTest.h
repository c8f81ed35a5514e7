#pragma once
// For tests: a fresh built system in a temporary folder, the process state reset with
// the environment record pointing at it, a data module (not yet connected) and a
// recorder in place of the message boxes.

#include <QString>
#include <QStringList>

#include <memory>

#include <gtest/gtest.h>

#include "core/AppGlobals.h"
#include "core/FbErrorLog.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbTransaction.h"
#include "tools/fixture/FixtureTestFolder.h"
#include "tools/testsupport/MessageRecorder.h"

class DmTest : public ::testing::Test
{
public:
    // The lines of a Shift_JIS CRLF log file.
    static QStringList logLines(const QString& path);
    // The database error log with the extension ("log" or "txt").
    static QString logFile(const char* ext);
    // DROP statements for the procedures and triggers that use `relation` (its column
    // `field` when one is named), those that use them first: a test that breaks a table
    // or a column runs them before, as the engine refuses to drop what is in use.
    static QStringList dependentDrops(FbTransaction& tr, const QString& relation, const QString& field = {});

protected:
    void SetUp() override;
    void TearDown() override;

    FixtureTestFolder folder;
    MessageRecorder messages;
    std::unique_ptr<TDM> d;
};
