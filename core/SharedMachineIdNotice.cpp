#include "core/SharedMachineIdNotice.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "core/MessageHook.h"
#include "platform/text/ProcessIdentity.h"

QString SharedMachineIdText(const QString& otherHost)
{
    return QStringLiteral("このコンピュータと同じマシンID（/etc/machine-id）を持つ別のコンピュータ（%1）があります。\r"
                          "そのコンピュータの処理は、このコンピュータからは終了を確かめられないため、"
                          "その処理中の表示やロックは解除しません。\r"
                          "同じディスクイメージから複製したコンピュータでは、それぞれマシンIDを作り直して下さい。")
        .arg(otherHost);
}

void InstallSharedMachineIdNotice()
{
    ProcessIdentity::SetSharedMachineIdNotice([](const QString& otherHost) {
        const QString text = SharedMachineIdText(otherHost);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            ShowWarning(text);
            return;
        }
        QMetaObject::invokeMethod(app, [text] { ShowWarning(text); }, Qt::QueuedConnection);
    });
}
