#include "core/FileManTransfer.h"

#include <QFile>
#include <QSaveFile>
#include <QUuid>

#include <stdexcept>

#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbQuery.h"

namespace {

QString transferKey(const QString& token)
{
    return QStringLiteral("QXZ_") + token;
}

void deleteRow(FbTransaction& tr, const QString& key)
{
    FbQuery q(tr, QStringLiteral("DELETE FROM FILETRANS"));
    q.AddLine(QStringLiteral("WHERE CONTENT_ID=:CONTENT_ID"));
    q.Bind({{"CONTENT_ID", key}});
    q.ExecQuery();
}

// Runs work in a file-manager transaction and removes the transfer row before committing.
// A failure rolls the transaction back, which takes the uncommitted row with it.
template <typename Work>
bool withTransferRow(const QString& key, Work work)
{
    FbTransactionGuard tr(dm().IBTransFileMan);
    const bool result = work(static_cast<FbTransaction&>(tr));
    deleteRow(tr, key);
    tr.Commit();
    return result;
}

} // namespace

QString NewTransferToken()
{
    return QStringLiteral("%1_%2").arg(SystemDef().OPNO).arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
}

bool FetchServerFile(const QString& token, const QString& serverFile, const QString& localFile)
{
    const QString key = transferKey(token);
    return withTransferRow(key, [&](FbTransaction& tr) {
        FbQuery q(tr, QStringLiteral("INSERT INTO FILETRANS(CONTENT_ID,CONTENT)"));
        q.AddLine(QStringLiteral("VALUES(:CONTENT_ID,SP_FILETOBLOB(:FILEPATH))"));
        q.Bind({{"CONTENT_ID", key}, {"FILEPATH", serverFile}});
        q.ExecQuery();
        q.SetSQL(QStringLiteral("SELECT CONTENT_ID,CONTENT FROM FILETRANS"));
        q.AddLine(QStringLiteral("WHERE CONTENT_ID=:CONTENT_ID"));
        q.Bind({{"CONTENT_ID", key}});
        q.Open();
        // The backup streams from the blob into the file: memory stays flat for any size.
        QSaveFile out(localFile);
        if (!out.open(QIODevice::WriteOnly))
            throw std::runtime_error(QStringLiteral("%1: %2").arg(localFile, out.errorString()).toStdString());
        const qint64 written = q.Eof() ? 0 : q.FieldByName(QStringLiteral("CONTENT")).ReadBlobTo(out);
        q.Close();
        if (written < 0)
            throw std::runtime_error(QStringLiteral("%1: %2").arg(localFile, out.errorString()).toStdString());
        if (written == 0)
            return false; // QSaveFile leaves the old file as it was
        if (!out.commit())
            throw std::runtime_error(QStringLiteral("%1: %2").arg(localFile, out.errorString()).toStdString());
        return true;
    });
}

bool SendFileToServer(const QString& token, const QString& localFile, const QString& serverFile)
{
    QFile in(localFile);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(localFile, in.errorString()).toStdString());
    const QString key = transferKey(token);
    return withTransferRow(key, [&](FbTransaction& tr) {
        FbQuery q(tr, QStringLiteral("INSERT INTO FILETRANS(CONTENT_ID,CONTENT)"));
        q.AddLine(QStringLiteral("VALUES(:CONTENT_ID,:CONTENT)"));
        q.Bind({{"CONTENT_ID", key}});
        q.ParamByName(QStringLiteral("CONTENT")).SetBlobFrom(in); // read in segments as it is sent
        q.ExecQuery();
        q.SetSQL(QStringLiteral("SELECT CONTENT_ID,SP_BLOBTOFILE(:FILEPATH, CONTENT) AS CONTENT FROM FILETRANS"));
        q.AddLine(QStringLiteral("WHERE CONTENT_ID=:CONTENT_ID"));
        q.Bind({{"FILEPATH", serverFile}, {"CONTENT_ID", key}});
        q.Open();
        const bool written = !q.Eof() && q.FieldByName(QStringLiteral("CONTENT")).AsInteger() > 0;
        q.Close();
        return written;
    });
}
