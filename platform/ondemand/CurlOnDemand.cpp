// The functions of libcurl the program calls, each loading the library at its first call:
// only the transfers of data exchange use it, and with its own two dozen libraries it is
// the largest part of what a start-up would map for nothing. Without the library, a
// transfer fails as it does when libcurl cannot make a handle; CurlLibraryFailure says why.

#include <curl/curl.h>

#include <cstdarg>

#include "platform/ondemand/LibraryFailures.h"
#include "platform/ondemand/OnDemandLibrary.h"

namespace {

OnDemandLibrary& curlLibrary()
{
    static OnDemandLibrary library(QX_CURL_SONAME);
    return library;
}

} // namespace

QString CurlLibraryFailure()
{
    return curlLibrary().Failure();
}

CURL* curl_easy_init()
{
    QX_ON_DEMAND_REAL(curlLibrary(), curl_easy_init);
    return real ? real() : nullptr;
}

// Every option takes one argument, whose type libcurl reads from the option's number
// range; it is passed on as the same type.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...)
{
    QX_ON_DEMAND_REAL(curlLibrary(), curl_easy_setopt);
    if (!real)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        rc = real(curl, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        rc = real(curl, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        rc = real(curl, option, va_arg(args, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        rc = real(curl, option, va_arg(args, curl_off_t));
    else
        rc = real(curl, option, va_arg(args, void*));
    va_end(args);
    return rc;
}

CURLcode curl_easy_perform(CURL* curl)
{
    QX_ON_DEMAND_REAL(curlLibrary(), curl_easy_perform);
    return real ? real(curl) : CURLE_FAILED_INIT;
}

// Every piece of information is written through one pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...)
{
    QX_ON_DEMAND_REAL(curlLibrary(), curl_easy_getinfo);
    if (!real)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    const CURLcode rc = real(curl, info, va_arg(args, void*));
    va_end(args);
    return rc;
}

void curl_easy_reset(CURL* curl)
{
    QX_ON_DEMAND_REAL(curlLibrary(), curl_easy_reset);
    if (real)
        real(curl);
}

void curl_easy_cleanup(CURL* curl)
{
    QX_ON_DEMAND_REAL(curlLibrary(), curl_easy_cleanup);
    if (real)
        real(curl);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    QX_ON_DEMAND_REAL(curlLibrary(), curl_slist_append);
    return real ? real(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list)
{
    QX_ON_DEMAND_REAL(curlLibrary(), curl_slist_free_all);
    if (real)
        real(list);
}
