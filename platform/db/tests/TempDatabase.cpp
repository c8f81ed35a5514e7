#include "TempDatabase.h"

#include <QtGlobal>

#include "platform/db/FbQuery.h"

TempDatabase::TempDatabase()
    : tr(db)
{
    qputenv("QX_COMMON_APPDATA", m_dir.path().toUtf8());
    db.SetDatabaseName(m_dir.filePath(QStringLiteral("test.fdb")));
    db.SetParams({QStringLiteral("user_name=") + Owner(), QStringLiteral("lc_ctype=SJIS_0208")});
    db.CreateDatabase();
}

TempDatabase::~TempDatabase()
{
    db.Close();
}

void TempDatabase::Exec(const QString& sql)
{
    FbTransaction ddl(db);
    ddl.StartTransaction();
    FbQuery q(ddl, sql);
    q.ExecQuery();
    ddl.Commit();
}
