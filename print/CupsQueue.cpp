#include "print/CupsQueue.h"

#include <QFile>

#include <vector>

#include "platform/ondemand/OnDemandLibrary.h"

namespace {

// libcups's own declarations (cups/cups.h), for the few functions used here.
struct cups_option_t
{
    char* name;
    char* value;
};
using PrintFileFn = int (*)(const char* name, const char* filename, const char* title, int num_options,
                            cups_option_t* options);
using LastErrorStringFn = const char* (*)();

OnDemandLibrary& cupsLibrary()
{
    static OnDemandLibrary library("libcups.so.2");
    return library;
}

} // namespace

bool SubmitToCups(const CupsJob& job, QString& error)
{
    const auto printFile = cupsLibrary().Function<PrintFileFn>("cupsPrintFile");
    const auto lastError = cupsLibrary().Function<LastErrorStringFn>("cupsLastErrorString");
    if (!printFile || !lastError) {
        error = cupsLibrary().Failure();
        return false;
    }
    std::vector<cups_option_t> options;
    options.reserve(size_t(job.Options.size()));
    for (const auto& [name, value] : job.Options)
        options.push_back({const_cast<char*>(name.constData()), const_cast<char*>(value.constData())});
    // A printer's instance ("queue/instance") is a set of options of the queue itself.
    const QByteArray queue = job.Queue.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
    const int id = printFile(queue.constData(), QFile::encodeName(job.File).constData(), job.Title.toUtf8().constData(),
                             int(options.size()), options.empty() ? nullptr : options.data());
    if (id > 0)
        return true;
    error = job.Queue + QStringLiteral(": ") + QString::fromUtf8(lastError());
    return false;
}
