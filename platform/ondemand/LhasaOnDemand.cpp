// The functions of liblhasa the program calls, each loading the library at its first
// call: only the reading of LHA archives (a restore, a received transfer) uses it.
// Without the library, an archive cannot be opened, as when its file cannot be read.

#include <lhasa.h>

#include "platform/ondemand/OnDemandLibrary.h"

namespace {

OnDemandLibrary& lhasaLibrary()
{
    static OnDemandLibrary library(QX_LHASA_SONAME);
    return library;
}

} // namespace

LHAInputStream* lha_input_stream_from(char* filename)
{
    QX_ON_DEMAND_REAL(lhasaLibrary(), lha_input_stream_from);
    return real ? real(filename) : nullptr;
}

void lha_input_stream_free(LHAInputStream* stream)
{
    QX_ON_DEMAND_REAL(lhasaLibrary(), lha_input_stream_free);
    if (real)
        real(stream);
}

LHAReader* lha_reader_new(LHAInputStream* stream)
{
    QX_ON_DEMAND_REAL(lhasaLibrary(), lha_reader_new);
    return real ? real(stream) : nullptr;
}

void lha_reader_free(LHAReader* reader)
{
    QX_ON_DEMAND_REAL(lhasaLibrary(), lha_reader_free);
    if (real)
        real(reader);
}

LHAFileHeader* lha_reader_next_file(LHAReader* reader)
{
    QX_ON_DEMAND_REAL(lhasaLibrary(), lha_reader_next_file);
    return real ? real(reader) : nullptr;
}

int lha_reader_check(LHAReader* reader, LHADecoderProgressCallback callback, void* data)
{
    QX_ON_DEMAND_REAL(lhasaLibrary(), lha_reader_check);
    return real ? real(reader, callback, data) : 0;
}

size_t lha_reader_read(LHAReader* reader, void* buffer, size_t length)
{
    QX_ON_DEMAND_REAL(lhasaLibrary(), lha_reader_read);
    return real ? real(reader, buffer, length) : 0;
}
