#include "core/SystemDbWarmUp.h"

#include <QString>
#include <QStringList>

#include "core/AppGlobals.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbError.h"

SystemDbWarmUp::SystemDbWarmUp(std::function<void()> afterAttach)
{
    if (ConnectMode != cmStandAlone) {
        afterAttach();
        return;
    }
    // Copied on this thread: the worker reads nothing the main thread may change.
    const TSystemDef& sd = SystemDef();
    const QString name = TDM::DatabaseName(QString(), sd.SYSDIR, SysDbFileName);
    const QStringList params{QStringLiteral("user_name=") + sd.USER, QStringLiteral("password=") + sd.PASSWORD,
                             QStringLiteral("lc_ctype=SJIS_0208")};
    m_worker = std::thread([name, params, afterAttach = std::move(afterAttach)] {
        FbDatabase db;
        db.SetDatabaseName(name);
        db.SetParams(params);
        try {
            db.Open();
        } catch (const FbError&) {
            // The log-on attaches again and reports what is wrong.
        }
        afterAttach();
        db.Close();
    });
}

SystemDbWarmUp::~SystemDbWarmUp()
{
    if (m_worker.joinable())
        m_worker.join();
}
