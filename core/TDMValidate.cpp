// TDM: validation of a data set's database through the database services.

#include "core/TDM.h"

#include "core/FbErrorLog.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbServiceOutput.h"
#include "platform/db/FbServices.h"
#include "platform/db/ServerAnswerWatch.h"

namespace {

const long kIscBadParameters = 335544325; // bad parameters on attach or create database
const long kValidateIoError = 335544344;       // I/O error on the database file
const long kIscTaskDenied = 335544788;    // only the owner or SYSDBA may validate
const long kIscShutdown = 335544528;      // the database is shut down
const long kIscNetworkError = 335544721;  // network request failed
const long kIscConnectReject = 335544421; // the connection reset under its start (a server killed)

} // namespace

int TDM::fnValidateDatabase(int protocol, const QString& server, const QString& databaseFile)
{
    const TSystemDef& sd = SystemDef();
    // The validation wants the file to itself: the open data set is closed for the run
    // and opened again however the run ends.
    struct Reopen {
        FbDatabase& db;
        bool wasConnected;
        ~Reopen()
        {
            if (!wasConnected || db.Connected())
                return;
            try {
                db.Open();
            } catch (const FbError&) {
                // The caller finds the accounting database closed and reports that.
            }
        }
    } reopen{IBDatabaseDAT, IBDatabaseDAT.Connected()};
    if (reopen.wasConnected)
        IBDatabaseDAT.Close();
    const unsigned long cutsBefore = ServerAnswerWatch::Cuts();
    try {
        FbServices services(protocol == 3 ? QString() : server, sd.USER, sd.PASSWORD);
        return services.Validate(databaseFile) ? 1 : 0;
    } catch (const FbError& e) {
        // Kept in the log, shown to nobody. A file the services could not read is no
        // verdict of damage, and no verdict of soundness either: a validation that could not
        // run never marks a data set broken, nor lets it pass as sound.
        FbErrorLog(e, QStringLiteral("TDM.fnValidateDatabase"), QString(), false);
        if (e.HasCode(kIscShutdown))
            return kValidationShutDown;
        // The server lost is no state of the data set: the connections are tried again, and
        // when they cannot be the lost connection is told (and the program ends), never a
        // verdict of damage or a state read from a server that is gone.
        // A server that stopped answering under the validation (the answer watch cut its
        // connections, or the service's own bound ran out), or whose connection was reset as
        // it began, is lost as one that dropped them: the connections are tried, and the lost
        // connection told, the same way.
        const bool lost = e.IsConnectionLost() || e.HasCode(kIscConnectReject)
                          || ServerAnswerWatch::Cuts() != cutsBefore || FbServiceOutput::IsSilence(e);
        if (lost) {
            FbErrorLog(e.IsConnectionLost() ? e : FbError(e.Message(), kIscNetworkError, 0),
                       QStringLiteral("TDM.fnValidateDatabase"), QString(), true);
            return kValidationLost;
        }
        if (e.IsInUse())
            return kValidationInUse;
        // An account that may not validate has learnt nothing about the file either.
        const long code = e.IscErrorCode();
        return (code == kIscBadParameters || code == kValidateIoError || code == kIscTaskDenied) ? kValidationNotMade : 0;
    } catch (const std::exception&) {
        return 0;
    }
}
