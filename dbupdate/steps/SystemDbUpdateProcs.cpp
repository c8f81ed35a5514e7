#include "dbupdate/steps/SystemDbUpdateProcs.h"

#include <exception>
#include <functional>

#include "core/FbErrorLog.h"
#include "core/FileManRoutines.h"
#include "core/FolderUtils.h"
#include "core/TAppInfoRec.h"
#include "core/TCodeTaikeiIO.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateScript.h"
#include "dbupdate/steps/SystemDbConversions.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/Cp932.h"

namespace {

using Script = TDbUpdateScript;

// A step whose body is the fixed statements of its resource.
int fixedStep(int major, int minor1, int minor2, bool setNames, const char* resource)
{
    Script s(Script::System, major, minor1, minor2, setNames);
    s.AddResource(QString::fromLatin1(resource));
    return s.Run();
}

// The conversion a step runs after its script (written without the stamp), whole or not
// at all: the stamp is written with it, and a failure rolls both back and gives 19.
int convertAfterScript(Script& s, const std::function<void(FbTransaction&)>& convert)
{
    s.StampAfterWork();
    const int scriptResult = s.Run();
    if (scriptResult != dbuDone)
        return scriptResult;
    int result = dbuConversionFailed;
    try {
        if (dm().fnAccDefConnected(SystemDef().HOSTNAME, false)) {
            FbTransactionGuard tr(dm().IBTransactionDEF);
            convert(tr);
            s.WriteStamp(tr);
            tr.Commit();
            result = dbuDone;
        }
    } catch (const std::exception& e) {
        LogFailure(e, QStringLiteral("TDbUpdateBox.%1").arg(s.VersionText()));
    }
    dm().IBDatabaseDEF.Close();
    return result;
}

// A step whose body is its version folder's "sysup01.sql". Every file the project ships
// is required: a database stamped without its change could never take it later.
int shippedFileStep(int major, int minor1, int minor2, const std::function<void(FbTransaction&)>& convert = {})
{
    Script s(Script::System, major, minor1, minor2, true);
    if (!s.AddShippedFile(QStringLiteral("sysup01.sql")))
        return dbuFileMissing;
    return convert ? convertAfterScript(s, convert) : s.Run();
}

QString upperSysDir()
{
    return sqlQuote(SystemDef().SYSDIR.toUpper());
}

void addDataListUpdate(Script& s)
{
    s.Add(QStringLiteral("SELECT * FROM SP_DATALIST_UPDATE(") + upperSysDir() + QStringLiteral(");"));
    s.Add(QStringLiteral("COMMIT;"));
}

// Loads the federation edition's code-scheme templates; false at the first that fails.
bool loadTemplates()
{
    if (!dm().fnAccDefConnected(SystemDef().HOSTNAME))
        return false;
    bool ok = true;
    {
        TCodeTaikeiIO io;
        for (int no = 1; no <= 10 && ok; ++no) {
            const QString name = SystemStepTemplateName(no);
            if (!name.isEmpty())
                ok = io.UpdateCodeTaikei(JoinPath(JoinPath(SystemDef().SQLDIR, QStringLiteral("500")), name), no);
        }
    }
    dm().IBDatabaseDEF.Close();
    return ok;
}

// A file-manager database made before FILEOPERATION belonged to it gets the procedure, so
// that a restore of the system database on a server can put the restored file in place.
// A system without a file-manager database has nothing to do; false (logged) when the
// database is there and cannot be given it.
bool declareFileManRoutines(const QString& versionText)
{
    const bool connectedHere = !dm().IBFileMan.Connected();
    if (!dm().fnFileManConnected(SystemDef().HOSTNAME))
        return true;
    bool ok = true;
    try {
        DeclareFileManFileOperation(dm().IBTransFileMan);
    } catch (const std::exception& e) {
        LogFailure(e, QStringLiteral("TDbUpdateBox.%1").arg(versionText));
        ok = false;
    }
    if (connectedHere)
        dm().IBFileMan.Close();
    return ok;
}

} // namespace

QString SystemStepTemplateName(int schemeNo)
{
    static const char* const names[] = {"販売業.txt", "製造業.txt", "建設業.txt",    "運送業.txt",      "病院.txt",
                                        "その他.txt", "",           "個人　一般.txt", "個人　不動産.txt", "個人　医業.txt"};
    if (schemeNo < 1 || schemeNo > 10)
        return {};
    return QString::fromUtf8(names[schemeNo - 1]);
}

int SystemDbUpdate031() { return fixedStep(0, 3, 1, false, ":/dbupdate/sys031.sql"); }

int SystemDbUpdate032()
{
    Script s(Script::System, 0, 3, 2, false);
    // The statement carries a password: isql does not echo it into its output, which a
    // failure copies into the error logs.
    s.Add(QStringLiteral("SET ECHO OFF;"));
    s.Add(QStringLiteral("INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,DATAPAS,JIMUSHO,OKINIIRI,KANSA)"));
    s.Add(QStringLiteral("VALUES(10000,1,'システムユーザー',9,%1,'',0,0,0);").arg(sqlQuote(AppInfo().SysUserPassword)));
    s.Add(QStringLiteral("SET ECHO ON;"));
    s.Add(QStringLiteral("COMMIT;"));
    return s.Run();
}

int SystemDbUpdate033() { return fixedStep(0, 3, 3, false, ":/dbupdate/sys033.sql"); }

int SystemDbUpdate101()
{
    Script s(Script::System, 1, 0, 1, false);
    if (ConnectMode == cmClientServer)
        addDataListUpdate(s);
    return s.Run();
}

int SystemDbUpdate300() { return fixedStep(3, 0, 0, false, ":/dbupdate/sys300.sql"); }
int SystemDbUpdate305() { return fixedStep(3, 0, 5, false, ":/dbupdate/sys305.sql"); }
int SystemDbUpdate307() { return fixedStep(3, 0, 7, false, ":/dbupdate/sys307.sql"); }
int SystemDbUpdate400() { return fixedStep(4, 0, 0, false, ":/dbupdate/sys400.sql"); }

int SystemDbUpdate402()
{
    Script s(Script::System, 4, 0, 2, true);
    if (!IsFederationEdition()) {
        if (ConnectMode == cmClientServer)
            addDataListUpdate(s);
        s.AddResource(QStringLiteral(":/dbupdate/sys402.sql"));
    }
    return s.Run();
}

int SystemDbUpdate500()
{
    if (IsFederationEdition() && !loadTemplates())
        return dbuConversionFailed;
    Script s(Script::System, 5, 0, 0, true);
    s.AddResource(QStringLiteral(":/dbupdate/sys500.sql"));
    s.AddResource(QStringLiteral(":/dbupdate/datalist_insert.sql"));
    const QString folder = SystemDef().SYSDIR;
    const QString placeName = Cp932::ByteLength(folder) <= 40 ? folder : QStringLiteral("標準の場所");
    s.Add(QStringLiteral("INSERT INTO DATAPLACEMAN(REC,ORDERKBN,NAME,PATH) VALUES(0,1,%1,%2);")
              .arg(sqlQuote(placeName), sqlQuote(folder)));
    for (int n = 1; n <= 99; ++n) {
        const QString two = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        const QString next = QStringLiteral("%1").arg(n + 1, 2, 10, QLatin1Char('0'));
        s.Add(QStringLiteral("INSERT INTO DATAPLACEMAN(REC,ORDERKBN,NAME,PATH) VALUES(%1,%2,'',%3);")
                  .arg(two, next, sqlQuote(folder + two)));
    }
    s.Add(QStringLiteral("COMMIT;"));
    if (IsFederationEdition()) {
        s.Add(QStringLiteral("UPDATE SYSREG SET STEXT='1' WHERE SCODE='試算表集計出力区分';"));
        s.Add(QStringLiteral("COMMIT;"));
    }
    return s.Run();
}

int SystemDbUpdate700()
{
    if (!ConvertOfficeInfo())
        return dbuConversionFailed;
    return shippedFileStep(7, 0, 0);
}

int SystemDbUpdate704() { return shippedFileStep(7, 0, 4); }
int SystemDbUpdate800() { return shippedFileStep(8, 0, 0); }
int SystemDbUpdate802() { return shippedFileStep(8, 0, 2, ConvertJobControl); }

int SystemDbUpdate904()
{
    // The shipped file brings the definitions the suite changed since 0.3.0 without a step
    // of their own, so that an upgraded database equals a new one; the file-manager
    // database beside it gets its own.
    Script s(Script::System, 9, 0, 4, true);
    if (!s.AddShippedFile(QStringLiteral("sysup01.sql")))
        return dbuFileMissing;
    if (!declareFileManRoutines(s.VersionText()))
        return dbuConversionFailed;
    return convertAfterScript(s, ConvertDicAutoSettings);
}
