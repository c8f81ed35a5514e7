#include "app/ModuleLauncher.h"

#include <QRegularExpression>

#include "app/AppDialogs.h"
#include "core/AppGlobals.h"
#include "core/Hooks.h"
#include "core/IModuleForm.h"
#include "core/ModuleRegistry.h"
#include "core/TDM.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TDataInfomation.h"
#include "core/TSystemDef.h"
#include "platform/win/PathUtil.h"
#include "ui/dialogs/WaitCursor.h"

int GetOpenSyoriCount(int, int)
{
    return 0;
}

int StartModule(const QString& moduleId, int mode, const QString& param)
{
    if (moduleId.isEmpty())
        return -1;
    // The hourglass is the re-entrance guard: a start is already under way.
    if (WaitCursor::Shown())
        return -1;
    const bool modal = mode == 1;

    std::unique_ptr<QObject> form;
    IModuleForm* module = nullptr;
    {
        const WaitCursor wait; // until the module runs, also when its parameters are refused
        form = CreateModuleForm(moduleId);
        module = dynamic_cast<IModuleForm*>(form.get());
        if (module) {
            QStringList lines = param.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
            lines << QStringLiteral("FormStyle=%1").arg(modal ? 2 : 0);
            module->SetParams(lines);
        }
    }
    if (!module) {
        ShowError(QStringLiteral("処理を起動するためのインターフェースが実装されていません。\r"
                                 "ライブラリのロードに失敗した可能性があります。"));
        return -1;
    }
    const int result = module->Run(modal ? 1 : 0);
    if (!modal)
        form.release(); // a modeless module lives on and frees itself on close
    return result;
}

void VerifyDataCallback(const QString& server, const QString& dataFolder, int quiet, QVariant& answer)
{
    SystemDef().HASON = 0;
    const QString database = PathUtil::Join(dataFolder, DataDbFileName);
    const bool local = TDM::OnLocalEngine(server);
    const int sound = local ? dm().fnValidateDatabase(3, QString(), database)
                            : dm().fnValidateDatabase(0, server, database);
    if (sound == TDM::kValidationShutDown) {
        // Nobody uses it: it stays shut down until it is brought back, and the road stops here
        // rather than failing further on for the same reason.
        if (!quiet)
            ShowError(QStringLiteral("データベースが停止（シャットダウン）されているため、データ検証を行えませんでした。\r"
                                     "管理者がデータベースを使用できる状態に戻して（gfix -online %1）から、"
                                     "もう一度やり直して下さい。")
                          .arg(local ? database : server + u':' + database));
        answer = -1;
        return;
    }
    if (sound == TDM::kValidationLost) {
        // No validation ran and the data set's state is unknown: the lost connection has been
        // told, or the connection came back and the operator tries again.
        if (!quiet && !ConnectionLost)
            ShowError(QStringLiteral("データベースサーバーとの通信が切断されたため、データ検証を行えませんでした。\r"
                                     "もう一度やり直して下さい。"));
        answer = TDM::kValidationLost;
        return;
    }
    if (sound == TDM::kValidationInUse || sound == TDM::kValidationNotMade) {
        // No validation ran: the data set is in use, its file could not be read or the account
        // may not validate (the log says which). That is no sign of damage and no verdict of
        // soundness either; the caller does not go on with the data set.
        if (!quiet)
            ShowError(sound == TDM::kValidationInUse
                          ? QStringLiteral("別のプロセスがデータファイルを使用中のため、データ検証を行えませんでした。\r"
                                           "しばらくしてから、もう一度やり直して下さい。")
                          : QStringLiteral("データ検証を行えませんでした。データの状態は確認できていません。\r"
                                           "エラーログで原因を確認して下さい。"));
        answer = TDM::kValidationInUse;
        return;
    }
    if (sound != 1) {
        SystemDef().HASON = 1;
        if (!quiet)
            ShowError(QStringLiteral("データ検証の結果、このデータは破損している恐れがあります。\r"
                                     "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。\r"
                                     "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。"));
        TDataSentakuListCtl().MarkDataDamaged(dataFolder);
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
