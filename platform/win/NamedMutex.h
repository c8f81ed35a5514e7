#pragma once
// A named mutex stand-in: a lock file per name in $XDG_RUNTIME_DIR (else the temp
// folder), held with flock(LOCK_EX|LOCK_NB) for the life of the object.

#include <QString>

class NamedMutex
{
public:
    // True when another live process holds the mutex of that name.
    static bool Exists(const QString& name);

    // Takes the lock atomically; Owned() is false when another holder has it
    // (Windows: the mutex already existed).
    explicit NamedMutex(const QString& name);
    ~NamedMutex();                            // releases it
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;
    bool Owned() const { return m_fd >= 0; }
    // Why the lock file could not be opened or locked ("path: reason"); empty when it is
    // owned or when another process holds it.
    const QString& Error() const { return m_error; }
    void Release();

    static QString LockPath(const QString& name);

private:
    QString m_path;
    QString m_error;
    int m_fd = -1;
};
