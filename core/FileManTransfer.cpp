#include "core/FileManTransfer.h"

#include <QFile>
#include <QIODevice>
#include <QUuid>

#include <optional>
#include <stdexcept>

#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbQuery.h"
#include "platform/text/AtomicFile.h"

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

// The blob streams into the checked file write through the device the query reads into; a
// failed write keeps its error for the caller.
class AtomicFileDevice : public QIODevice
{
public:
    explicit AtomicFileDevice(AtomicFile& file) : m_file(file) { open(QIODevice::WriteOnly); }
    // The failed write, when one failed.
    const std::optional<EFileWrite>& Failure() const { return m_failure; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        try {
            m_file.Write(data, size_t(size));
            return size;
        } catch (const EFileWrite& e) {
            m_failure = e;
            setErrorString(QString::fromLocal8Bit(e.what()));
            return -1;
        }
    }

private:
    AtomicFile& m_file;
    std::optional<EFileWrite> m_failure;
};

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
        // The backup streams from the blob into the file: memory stays flat for any size. What
        // comes down is a company's data: owner-only whatever the umask, written beside the
        // target and renamed over it, and a link planted under its name is refused.
        AtomicFile out(localFile, 0600);
        AtomicFileDevice device(out);
        const qint64 written = q.Eof() ? 0 : q.FieldByName(QStringLiteral("CONTENT")).ReadBlobTo(device);
        q.Close();
        if (written < 0 && device.Failure())
            throw *device.Failure();
        if (written < 0)
            throw std::runtime_error(device.errorString().toStdString());
        if (written == 0)
            return false; // the old file stays as it was
        out.Commit();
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
