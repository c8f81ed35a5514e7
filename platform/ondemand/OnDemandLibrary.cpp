/*
 * Opens a shared library once, at whichever of Function and Error comes first, and keeps the
 * outcome for later calls. call_once makes other threads wait for that load, after which m_handle
 * and m_error no longer change and need no lock; m_missing can still grow with each look-up, so
 * m_missingLock guards it.
 */
#include "platform/ondemand/OnDemandLibrary.h"

#include <dlfcn.h>

#include <QtDebug>

OnDemandLibrary::OnDemandLibrary(const char* soname) : m_soname(soname)
{
}

void OnDemandLibrary::load()
{
    // RTLD_LOCAL: its symbols serve only the look-ups made here, never another library's.
    m_handle = ::dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        m_error = QString::fromLocal8Bit(::dlerror());
        qWarning("%s cannot be loaded: %s", m_soname, qPrintable(m_error));
    }
    // Set after a failed load too, and last, so a thread that sees true finds the outcome already
    // written.
    m_settled = true;
}

void* OnDemandLibrary::Function(const char* name)
{
    std::call_once(m_loaded, [this] { load(); });
    if (!m_handle)
        return nullptr;
    void* fn = ::dlsym(m_handle, name);
    if (!fn) {
        const std::lock_guard lock(m_missingLock);
        if (!m_missing.contains(QLatin1String(name))) {
            m_missing << QLatin1String(name);
            qWarning("%s has no function %s", m_soname, name);
        }
    }
    return fn;
}

QString OnDemandLibrary::Error()
{
    std::call_once(m_loaded, [this] { load(); });
    return m_error;
}

QString OnDemandLibrary::Failure()
{
    const QString error = Error();
    if (!error.isEmpty())
        return QStringLiteral("ライブラリ %1 を読み込めませんでした（%2）").arg(QLatin1String(m_soname), error);
    const std::lock_guard lock(m_missingLock);
    if (m_missing.isEmpty())
        return {};
    return QStringLiteral("ライブラリ %1 に関数 %2 がありません").arg(QLatin1String(m_soname), m_missing.join(QStringLiteral("、")));
}
