// The UDR module "qxfileops": the server routines of the system database
// (FILEOPERATION, DIRECTORYTEST, LONGTOSHORTFILENAME) and of the file-manager database
// (SP_FILETOBLOB, SP_BLOBTOFILE). Every call reads the roots file anew ("qxfileops.conf"
// in the engine's configuration folder), so the server's administrator alone sets them.
// The grant to execute is no boundary (any account that may create a database can declare
// the routines in it): every call checks the calling account and the database it runs in
// against the roots file and fails with an error otherwise. Refusals, and why a file could not
// be written, go to the system log.
// Paths arrive as UTF-8 (the routines declare their texts so), the file names' own form.

#define FB_UDR_STATUS_TYPE ::Firebird::ThrowStatusWrapper
#include <firebird/UdrCppEngine.h>

#include <ibase.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/udr/FileRoots.h"
#include "platform/udr/ServerFileOps.h"

namespace {

constexpr unsigned kUtf8 = 4;           // the engine's id of the UTF8 character set
constexpr unsigned kPathBytes = 4096;   // VARCHAR(1024) CHARACTER SET UTF8
constexpr unsigned kModeBytes = 40;     // VARCHAR(10) CHARACTER SET UTF8
constexpr unsigned kSegment = 32768;    // blob pieces, below the 64 KiB segment limit

void logRefusal(const std::string& text)
{
    ::syslog(LOG_AUTHPRIV | LOG_WARNING, "qxfileops: %s", text.c_str());
}

// Why a file could not be written: the routine answers 0, the administrator reads the reason.
void logFailure(const std::string& text)
{
    ::syslog(LOG_DAEMON | LOG_WARNING, "qxfileops: %s", text.c_str());
}

// The roots file, once the caller is known to be allowed; throws the engine's error otherwise.
FileRoots configuredRoots(Firebird::ThrowStatusWrapper* status, Firebird::IMaster* master,
                          Firebird::IExternalContext* context)
{
    Firebird::IConfigManager* config = master->getConfigManager();
    FileRoots roots = FileRoots::Load(
        (std::filesystem::path(config->getDirectory(Firebird::IConfigManager::DIR_CONF)) / "qxfileops.conf").string());
    for (const std::string& refusal : roots.Refusals())
        logRefusal(refusal);
    const char* user = context->getUserName();
    const char* database = context->getDatabaseName();
    const std::string who = user ? user : "";
    const std::string where = database ? database : "";
    if (!roots.Allows(who, where)) {
        const std::string text = "account " + who + " in database " + where + " may not call the file routines";
        logRefusal(text);
        const ISC_STATUS errors[] = {isc_arg_gds, isc_random, isc_arg_string,
                                     reinterpret_cast<ISC_STATUS>(text.c_str()), isc_arg_end};
        status->setErrors(errors);
        Firebird::ThrowStatusWrapper::checkException(status);
    }
    return roots;
}

template <unsigned N>
std::string text(const Firebird::FbVarChar<N>& v, ISC_SHORT isNull)
{
    return isNull ? std::string() : std::string(v.str, v.length);
}

// Releases an interface the engine handed out.
template <typename T>
struct Released
{
    explicit Released(T* p) : ptr(p) {}
    ~Released() { if (ptr) ptr->release(); }
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    T* operator->() const { return ptr; }
    T* ptr;
};

} // namespace

FB_UDR_BEGIN_PROCEDURE(fileoperation)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(kModeBytes, kUtf8), mode)
        (FB_INTL_VARCHAR(kPathBytes, kUtf8), filepath1)
        (FB_INTL_VARCHAR(kPathBytes, kUtf8), filepath2)
    );
    FB_UDR_MESSAGE(OutMessage,
        (FB_INTEGER, wbool)
    );

    FB_UDR_EXECUTE_PROCEDURE
    {
        out->wboolNull = FB_FALSE;
        std::string reason;
        out->wbool = FileOperation(configuredRoots(status, procedure->master, context), text(in->mode, in->modeNull),
                                   text(in->filepath1, in->filepath1Null), text(in->filepath2, in->filepath2Null),
                                   &reason);
        if (!reason.empty())
            logFailure(reason);
    }

    FB_UDR_FETCH_PROCEDURE
    {
        (void)status;
        return !std::exchange(fetched, true);
    }

    bool fetched = false;
FB_UDR_END_PROCEDURE

FB_UDR_BEGIN_PROCEDURE(directorytest)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(kModeBytes, kUtf8), mode)
        (FB_INTL_VARCHAR(kPathBytes, kUtf8), filepath1)
    );
    FB_UDR_MESSAGE(OutMessage,
        (FB_INTEGER, wbool)
    );

    FB_UDR_EXECUTE_PROCEDURE
    {
        out->wboolNull = FB_FALSE;
        out->wbool = DirectoryTest(configuredRoots(status, procedure->master, context), text(in->mode, in->modeNull),
                                   text(in->filepath1, in->filepath1Null));
    }

    FB_UDR_FETCH_PROCEDURE
    {
        (void)status;
        return !std::exchange(fetched, true);
    }

    bool fetched = false;
FB_UDR_END_PROCEDURE

// There are no short names on this system: the name comes back as it went in.
FB_UDR_BEGIN_PROCEDURE(longtoshortfilename)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(kPathBytes, kUtf8), longname)
    );
    FB_UDR_MESSAGE(OutMessage,
        (FB_INTL_VARCHAR(kPathBytes, kUtf8), shortname)
    );

    FB_UDR_EXECUTE_PROCEDURE
    {
        out->shortnameNull = in->longnameNull;
        out->shortname.length = in->longnameNull ? 0 : in->longname.length;
        std::copy(in->longname.str, in->longname.str + out->shortname.length, out->shortname.str);
    }

    FB_UDR_FETCH_PROCEDURE
    {
        (void)status;
        return !std::exchange(fetched, true);
    }

    bool fetched = false;
FB_UDR_END_PROCEDURE

// A server file's bytes as a new blob; NULL when the file is not a readable regular file
// inside the roots.
FB_UDR_BEGIN_FUNCTION(filetoblob)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(kPathBytes, kUtf8), filepath)
    );
    FB_UDR_MESSAGE(OutMessage,
        (FB_BLOB, content)
    );

    FB_UDR_EXECUTE_FUNCTION
    {
        out->contentNull = FB_TRUE;
        const int fd = OpenFileInside(configuredRoots(status, master, context), text(in->filepath, in->filepathNull));
        if (fd < 0)
            return;
        struct CloseFd { int fd; ~CloseFd() { ::close(fd); } } closeFd{fd};
        Released<Firebird::IAttachment> attachment(context->getAttachment(status));
        Released<Firebird::ITransaction> transaction(context->getTransaction(status));
        Firebird::IBlob* blob = attachment->createBlob(status, transaction.ptr, &out->content, 0, nullptr);
        std::vector<char> buffer(kSegment);
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                blob->cancel(status); // an unreadable file gives no blob
                return;
            }
            if (n == 0)
                break;
            blob->putSegment(status, static_cast<unsigned>(n), buffer.data());
        }
        blob->close(status);
        out->contentNull = FB_FALSE;
    }
FB_UDR_END_FUNCTION

// Writes a blob as a server file inside the roots (never a root), through a temporary
// file renamed over the target: 1 when written, 0 otherwise.
FB_UDR_BEGIN_FUNCTION(blobtofile)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(kPathBytes, kUtf8), filepath)
        (FB_BLOB, content)
    );
    FB_UDR_MESSAGE(OutMessage,
        (FB_INTEGER, result)
    );

    FB_UDR_EXECUTE_FUNCTION
    {
        out->resultNull = FB_FALSE;
        out->result = 0;
        if (in->contentNull)
            return;
        AtomicFileWriter file(configuredRoots(status, master, context), text(in->filepath, in->filepathNull));
        if (!file.IsOpen()) {
            logFailure(file.Reason());
            return;
        }
        Released<Firebird::IAttachment> attachment(context->getAttachment(status));
        Released<Firebird::ITransaction> transaction(context->getTransaction(status));
        Firebird::IBlob* blob = attachment->openBlob(status, transaction.ptr, &in->content, 0, nullptr);
        std::vector<char> buffer(kSegment);
        bool ok = true;
        for (;;) {
            unsigned length = 0;
            const int got = blob->getSegment(status, static_cast<unsigned>(buffer.size()), buffer.data(), &length);
            if (got == Firebird::IStatus::RESULT_NO_DATA)
                break;
            ok = ok && file.Write(buffer.data(), length);
        }
        blob->close(status);
        out->result = ok && file.Commit(0600) ? 1 : 0; // a backup: for the server's account only
        if (!out->result)
            logFailure(file.Reason());
    }
FB_UDR_END_FUNCTION

FB_UDR_IMPLEMENT_ENTRY_POINT
