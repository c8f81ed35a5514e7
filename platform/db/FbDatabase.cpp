#include "platform/db/FbDatabase.h"

#include <vector>

#include <firebird/Interface.h>
#include <ibase.h>

#include "platform/db/FbApi.h"
#include "platform/db/FbTransaction.h"

namespace {

const char kCharSet[] = "SJIS_0208";

} // namespace

FbDatabase::FbDatabase() = default;

FbDatabase::~FbDatabase()
{
    Close();
    for (FbTransaction* tr : m_transactions)
        tr->m_dbAlive = false;
}

QString FbDatabase::Param(const QString& key) const
{
    const QString prefix = key + QLatin1Char('=');
    for (const QString& line : m_params)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    return {};
}

QString FbDatabase::Host() const
{
    // a local file is an absolute path; anything before the first colon of
    // another name is the server ("host" or "host/port")
    const int colon = m_name.indexOf(QLatin1Char(':'));
    if (colon <= 0 || m_name.startsWith(QLatin1Char('/')))
        return {};
    return m_name.left(colon);
}

QString FbDatabase::FilePath() const
{
    const QString host = Host();
    return host.isEmpty() ? m_name : m_name.mid(host.size() + 1);
}

void FbDatabase::Open()
{
    attach(false);
}

void FbDatabase::CreateDatabase()
{
    attach(true);
}

void FbDatabase::attach(bool create)
{
    if (m_attachment)
        throw FbError(QStringLiteral("The database is already connected."), 0, 0);
    FbApi::Status st;
    FbApi::Call([&] {
        Firebird::IXpbBuilder* dpb = FbApi::Util()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
        struct Dispose { Firebird::IXpbBuilder* b; ~Dispose() { b->dispose(); } } disposeDpb{dpb};
        const QByteArray user = Param(QStringLiteral("user_name")).toUtf8();
        const QByteArray password = Param(QStringLiteral("password")).toUtf8();
        QByteArray charSet = Param(QStringLiteral("lc_ctype")).toLatin1();
        if (charSet.isEmpty())
            charSet = kCharSet;
        if (!user.isEmpty())
            dpb->insertString(&st, isc_dpb_user_name, user.constData());
        if (!password.isEmpty())
            dpb->insertString(&st, isc_dpb_password, password.constData());
        dpb->insertString(&st, isc_dpb_lc_ctype, charSet.constData());
        dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
        if (Host().isEmpty())
            dpb->insertString(&st, isc_dpb_config, FbApi::kEmbeddedConfig);
        if (create) {
            dpb->insertString(&st, isc_dpb_set_db_charset, kCharSet);
            dpb->insertInt(&st, isc_dpb_page_size, 8192);
        }
        const QByteArray name = FbApi::EncodeName(m_name);
        Firebird::IProvider* provider = FbApi::Master()->getDispatcher();
        struct Release { Firebird::IProvider* p; ~Release() { p->release(); } } releaseProvider{provider};
        ++m_connectionNumber;
        if (create)
            m_attachment = provider->createDatabase(&st, name.constData(), dpb->getBufferLength(&st),
                                                    dpb->getBuffer(&st));
        else
            m_attachment = provider->attachDatabase(&st, name.constData(), dpb->getBufferLength(&st),
                                                    dpb->getBuffer(&st));
    });
}

void FbDatabase::Close()
{
    if (!m_attachment)
        return;
    for (FbTransaction* tr : m_transactions) {
        if (tr->InTransaction()) {
            try {
                tr->Rollback();
            } catch (const FbError&) {
                tr->forget(); // the server is gone; its transaction went with it
            }
        }
    }
    try {
        FbApi::Status st;
        m_attachment->detach(&st);
        m_attachment = nullptr;
    } catch (const Firebird::FbException&) {
        ForceClose();
    }
}

void FbDatabase::ForceClose()
{
    for (FbTransaction* tr : m_transactions)
        tr->forget();
    if (m_attachment) {
        m_attachment->release();
        m_attachment = nullptr;
    }
}

void FbDatabase::DropDatabase()
{
    if (!m_attachment)
        throw FbError(QStringLiteral("The database is not connected."), 0, 0);
    for (FbTransaction* tr : m_transactions)
        if (tr->InTransaction())
            tr->Rollback();
    FbApi::Status st;
    FbApi::Call([&] { m_attachment->dropDatabase(&st); });
    m_attachment = nullptr;
}
