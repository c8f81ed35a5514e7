#include "app/ModuleLauncher.h"

#include <QApplication>
#include <QCursor>
#include <QRegularExpression>

#include "app/AppDialogs.h"
#include "core/AppGlobals.h"
#include "core/FbErrorLog.h"
#include "core/Hooks.h"
#include "core/IModuleForm.h"
#include "core/ModuleRegistry.h"
#include "core/TDM.h"
#include "core/TDataInfomation.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/win/PathUtil.h"

int GetOpenSyoriCount(int, int)
{
    return 0;
}

int StartModule(const QString& moduleId, int mode, const QString& param)
{
    if (moduleId.isEmpty())
        return -1;
    // The hourglass is the re-entrance guard: a start is already under way.
    if (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor)
        return -1;
    const bool modal = mode == 1;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    int result = -1;
    std::unique_ptr<QObject> form = CreateModuleForm(moduleId);
    auto* module = dynamic_cast<IModuleForm*>(form.get());
    if (module) {
        QStringList lines = param.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
        lines << QStringLiteral("FormStyle=%1").arg(modal ? 2 : 0);
        module->SetParams(lines);
        QApplication::restoreOverrideCursor();
        result = module->Run(modal ? 1 : 0);
        if (!modal)
            form.release(); // a modeless module lives on and frees itself on close
        return result;
    }
    QApplication::restoreOverrideCursor();
    ShowError(QStringLiteral("処理を起動するためのインターフェースが実装されていません。\r"
                             "ライブラリのロードに失敗した可能性があります。"));
    return result;
}

namespace {

// Marks a damaged data set in its catalogue row. Any failure here is only written to the
// error log: the answer still reports the damage, and the operator has seen its message.
void markDamagedInCatalogue(const QString& dataFolder)
{
    try {
        FbTransactionGuard tr(dm().IBTransactionDEF);
        int rec = 0;
        int rowNo = 0;
        dm().fnGetDataListRec(dataFolder, rec, rowNo);
        if (rec >= 1 && rowNo == 0) {
            FbQuery q(tr, QStringLiteral("UPDATE DATALIST SET DATA_STATUS=1\nWHERE REC=:REC"));
            q.ParamByName(QStringLiteral("REC")).SetInteger(rec);
            q.ExecQuery();
        } else if (rec >= 1 && rowNo >= 1) {
            FbQuery q(tr, QStringLiteral("UPDATE CHILD_DATALIST SET DATA_STATUS=1\nWHERE REC=:REC AND ROWNO=:ROWNO"));
            q.ParamByName(QStringLiteral("REC")).SetInteger(rec);
            q.ParamByName(QStringLiteral("ROWNO")).SetInteger(rowNo);
            q.ExecQuery();
        }
        tr.Commit();
    } catch (const FbError& e) {
        WriteErrorLog(QStringLiteral("VerifyDataCallback"), e.Message());
    } catch (const std::exception& e) {
        WriteErrorLog(QStringLiteral("VerifyDataCallback"), QString::fromUtf8(e.what()));
    }
}

} // namespace

void VerifyDataCallback(const QString& server, const QString& dataFolder, int quiet, QVariant& answer)
{
    SystemDef().HASON = 0;
    const QString database = PathUtil::Join(dataFolder, DataDbFileName);
    const bool local = server.isEmpty() || server == QLatin1String("127.0.0.1");
    const int sound = local ? dm().fnValidateDatabase(3, QString(), database)
                            : dm().fnValidateDatabase(0, server, database);
    if (sound != 1) {
        SystemDef().HASON = 1;
        if (!quiet)
            ShowError(QStringLiteral("データ検証の結果、このデータは破損している恐れがあります。\r"
                                     "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。\r"
                                     "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。"));
        markDamagedInCatalogue(dataFolder);
        TDataInfomation info;
        info.Mode = ConnectMode;
        info.WriteDataStatus(dataFolder, 10);
    }
    answer = sound;
}

void InstallProcessHooks()
{
    OpenSyoriCountHook = GetOpenSyoriCount;
    StartModuleHook = StartModule;
    VerifyHook = VerifyDataCallback;
}

void ClearProcessHooks()
{
    OpenSyoriCountHook = nullptr;
    StartModuleHook = nullptr;
    VerifyHook = nullptr;
}
