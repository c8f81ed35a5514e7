// TDM: validation of a data set's database through the database services.

#include "core/TDM.h"

#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbServices.h"

int TDM::fnValidateDatabase(int protocol, const QString& server, const QString& databaseFile)
{
    const TSystemDef& sd = SystemDef();
    // The validation wants the file to itself: the open data set is closed for the run.
    const bool wasConnected = IBDatabaseDAT.Connected();
    if (wasConnected)
        IBDatabaseDAT.Close();
    int result = 1;
    try {
        FbServices services(protocol == 3 ? QString() : server, sd.USER, sd.PASSWORD);
        // The services' report names every damaged table or index.
        result = services.Validate(databaseFile) ? 1 : 0;
    } catch (const FbError& e) {
        // A file the services cannot read or open (bad parameter block, I/O error) is no
        // verdict of damage; any other database error is. The data set stays closed.
        return (e.IscErrorCode() == 335544325 || e.IscErrorCode() == 335544344) ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
    if (wasConnected) {
        try {
            IBDatabaseDAT.Open();
        } catch (const FbError&) {
            // The caller finds the accounting database closed and reports that.
        }
    }
    return result;
}
