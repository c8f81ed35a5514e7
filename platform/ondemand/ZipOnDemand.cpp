// The functions of libzip the program calls, each loading the library at its first call:
// only the cloud upload's packer (and its tests' reader) use it. Without the library, an
// archive cannot be opened or made, as when libzip refuses it; ZipLibraryFailure says why.

#include <zip.h>

#include "platform/ondemand/LibraryFailures.h"
#include "platform/ondemand/OnDemandLibrary.h"

namespace {

// One object serves all the functions below, so they share one load, and ZipLibraryFailure reports
// that same load and the names found missing.
OnDemandLibrary& zipLibrary()
{
    static OnDemandLibrary library(QX_ZIP_SONAME);
    return library;
}

} // namespace

QString ZipLibraryFailure()
{
    return zipLibrary().Failure();
}

int zip_encryption_method_supported(zip_uint16_t method, int encode)
{
    // The look-up's result stays in a static, nullptr included: after a failure, later calls take
    // the fallback without asking the loader again.
    QX_ON_DEMAND_REAL(zipLibrary(), zip_encryption_method_supported);
    return real ? real(method, encode) : 0;
}

zip_t* zip_open(const char* path, int flags, int* error)
{
    QX_ON_DEMAND_REAL(zipLibrary(), zip_open);
    if (real)
        return real(path, flags, error);
    // libzip lets a caller pass no error pointer. One that passes it finds a code here, not
    // whatever the variable held before.
    if (error)
        *error = ZIP_ER_INTERNAL;
    return nullptr;
}

int zip_close(zip_t* archive)
{
    QX_ON_DEMAND_REAL(zipLibrary(), zip_close);
    // A close that fails leaves the archive allocated, for zip_discard to free.
    return real ? real(archive) : -1;
}

void zip_discard(zip_t* archive)
{
    QX_ON_DEMAND_REAL(zipLibrary(), zip_discard);
    if (real)
        real(archive);
}

zip_error_t* zip_get_error(zip_t* archive)
{
    QX_ON_DEMAND_REAL(zipLibrary(), zip_get_error);
    return real ? real(archive) : nullptr;
}

int zip_error_code_zip(const zip_error_t* error)
{
    QX_ON_DEMAND_REAL(zipLibrary(), zip_error_code_zip);
    // zip_get_error above can give nullptr, which must not reach libzip. It counts as an internal
    // error, since 0 would be ZIP_ER_OK.
    return real && error ? real(error) : ZIP_ER_INTERNAL;
}

int zip_error_code_system(const zip_error_t* error)
{
    QX_ON_DEMAND_REAL(zipLibrary(), zip_error_code_system);
    // 0 stands for no system error, so a null error brings no errno with it.
    return real && error ? real(error) : 0;
}

zip_source_t* zip_source_file(zip_t* archive, const char* path, zip_uint64_t start, zip_int64_t length)
{
    QX_ON_DEMAND_REAL(zipLibrary(), zip_source_file);
    return real ? real(archive, path, start, length) : nullptr;
}

void zip_source_free(zip_source_t* source)
{
    QX_ON_DEMAND_REAL(zipLibrary(), zip_source_free);
    if (real)
        real(source);
}

// On success the archive owns the source and the result is the new entry's index; on -1 the source
// is still the caller's, for zip_source_free. Test for -1 before using the result as an index: as
// zip_uint64_t it becomes the largest value.
zip_int64_t zip_file_add(zip_t* archive, const char* name, zip_source_t* source, zip_flags_t flags)
{
    QX_ON_DEMAND_REAL(zipLibrary(), zip_file_add);
    return real ? real(archive, name, source, flags) : -1;
}

int zip_file_set_encryption(zip_t* archive, zip_uint64_t index, zip_uint16_t method, const char* password)
{
    QX_ON_DEMAND_REAL(zipLibrary(), zip_file_set_encryption);
    return real ? real(archive, index, method, password) : -1;
}

zip_int64_t zip_get_num_entries(zip_t* archive, zip_flags_t flags)
{
    QX_ON_DEMAND_REAL(zipLibrary(), zip_get_num_entries);
    // Not 0, which would pass for an empty archive.
    return real ? real(archive, flags) : -1;
}

const char* zip_get_name(zip_t* archive, zip_uint64_t index, zip_flags_t flags)
{
    QX_ON_DEMAND_REAL(zipLibrary(), zip_get_name);
    return real ? real(archive, index, flags) : nullptr;
}

int zip_stat_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat)
{
    QX_ON_DEMAND_REAL(zipLibrary(), zip_stat_index);
    return real ? real(archive, index, flags, stat) : -1;
}

zip_file_t* zip_fopen_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags)
{
    QX_ON_DEMAND_REAL(zipLibrary(), zip_fopen_index);
    return real ? real(archive, index, flags) : nullptr;
}

zip_file_t* zip_fopen_index_encrypted(zip_t* archive, zip_uint64_t index, zip_flags_t flags, const char* password)
{
    QX_ON_DEMAND_REAL(zipLibrary(), zip_fopen_index_encrypted);
    return real ? real(archive, index, flags, password) : nullptr;
}

zip_int64_t zip_fread(zip_file_t* file, void* buffer, zip_uint64_t size)
{
    QX_ON_DEMAND_REAL(zipLibrary(), zip_fread);
    // Not 0, which a reading loop takes for the end of the entry and so would accept cut-off data
    // as whole.
    return real ? real(file, buffer, size) : -1;
}

int zip_fclose(zip_file_t* file)
{
    QX_ON_DEMAND_REAL(zipLibrary(), zip_fclose);
    return real ? real(file) : -1;
}
