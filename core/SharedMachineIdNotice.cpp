/*
 * Turns a report of another computer with the same machine id into a Japanese warning box, by way
 * of a handler registered with ProcessIdentity.
 */
#include "core/SharedMachineIdNotice.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "core/MessageHook.h"
#include "platform/text/ProcessIdentity.h"

QString SharedMachineIdText(const QString& otherHost)
{
    return QStringLiteral("このコンピュータと同じマシンID（/etc/machine-id）で、名前の違うコンピュータ「%1」の記録があります"
                          "（名前を変える前のこのコンピュータか、同じディスクイメージから複製したコンピュータです）。\r"
                          "その記録の処理は、このコンピュータからは終了を確かめられないため、処理中の表示やロックは解除しません。\r"
                          "複製したコンピュータの場合は、それぞれのコンピュータでマシンIDを作り直して下さい。")
        .arg(otherHost);
}

void InstallSharedMachineIdNotice()
{
    ProcessIdentity::SetSharedMachineIdNotice([](const QString& otherHost) {
        const QString text = SharedMachineIdText(otherHost);
        QCoreApplication* app = QCoreApplication::instance();
        // Without an application object there is no event loop to queue on, so the box is shown
        // directly.
        if (!app) {
            ShowWarning(text);
            return;
        }
        // The text is captured by value because the box opens after this handler has returned.
        QMetaObject::invokeMethod(app, [text] { ShowWarning(text); }, Qt::QueuedConnection);
    });
}
