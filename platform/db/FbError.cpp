#include "platform/db/FbError.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include "platform/db/FbApi.h"

FbError::FbError(const QString& message, long iscCode, int sqlCode, QStringList arguments, QList<long> codes)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_iscCode(iscCode)
    , m_sqlCode(sqlCode)
    , m_arguments(std::move(arguments))
    , m_codes(std::move(codes))
{
}

FbError FbError::FromStatus(const Firebird::IStatus* status)
{
    // The OO API hands out a const status; the formatting calls take a mutable one.
    auto* st = const_cast<Firebird::IStatus*>(status);
    const intptr_t* errors = st->getErrors();
    long code = 0;
    if (errors[0] == isc_arg_gds)
        code = static_cast<long>(errors[1]);
    const int sqlCode = static_cast<int>(isc_sqlcode(reinterpret_cast<const ISC_STATUS*>(errors)));
    QStringList arguments;
    QList<long> codes;
    for (const intptr_t* a = errors; *a != isc_arg_end;) {
        switch (*a) {
        case isc_arg_gds:
            codes << static_cast<long>(a[1]);
            a += 2;
            break;
        case isc_arg_string:
            arguments << FbApi::DecodeMessage(QByteArray(reinterpret_cast<const char*>(a[1])));
            a += 2;
            break;
        case isc_arg_cstring:
            arguments << FbApi::DecodeMessage(QByteArray(reinterpret_cast<const char*>(a[2]), int(a[1])));
            a += 3;
            break;
        default: // a code, a number, a whole message or a state: one value each
            a += 2;
        }
    }

    char text[2048];
    const unsigned len = FbApi::Util()->formatStatus(text, sizeof(text) - 1, st);
    return FbError(FbApi::DecodeMessage(QByteArray(text, static_cast<int>(qMin<unsigned>(len, sizeof(text) - 1)))),
                   code, sqlCode, std::move(arguments), std::move(codes));
}

bool FbError::IsConnectionLost() const
{
    switch (m_iscCode) {
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_net_connect_err:
    case isc_net_connect_listen_err:
    case isc_net_event_connect_err:
    case isc_net_event_listen_err:
    case isc_lost_db_connection:
    case isc_conn_lost:
    case isc_shutdown:
    case isc_shutinprog:
    case isc_att_shutdown:
        return true;
    default:
        return false;
    }
}

bool FbError::RefusesShutdown() const
{
    return HasCode(isc_shutfail);
}

bool FbError::IsInUse() const
{
    // A validation refused because another attachment has the database ("secondary server
    // attachments cannot validate databases") comes as bad parameters with this code after it.
    if (HasCode(isc_cant_validate))
        return true;
    switch (m_iscCode) {
    case isc_shutdown:
    case isc_shutinprog:
    case isc_att_shutdown:
    case isc_lock_timeout:
    case isc_lock_conflict:
    case isc_obj_in_use:
        return true;
    default:
        return false;
    }
}

bool FbError::IsDiskFull() const
{
    return ReportsFullDisk(m_message);
}

bool ReportsFullDisk(const QString& text)
{
    static const char* const kReports[] = {
        "free disk space exhausted", // the backup's own report of a write refused for room
        "No space left on device",   // ENOSPC
        "Disk quota exceeded",       // EDQUOT
        "File too large",            // EFBIG
    };
    for (const char* report : kReports)
        if (text.contains(QLatin1String(report), Qt::CaseInsensitive))
            return true;
    return false;
}
