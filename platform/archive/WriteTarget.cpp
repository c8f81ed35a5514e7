/*
 * Opens the target through checked, unless the test seam names an error to refuse it with.
 */
#include "platform/archive/WriteTarget.h"

#include <QFile>

#include "platform/text/FaultSeam.h"

bool WriteTarget::open()
{
    if (const int err = FaultWriteError(QFile::encodeName(m_file.fileName()).constData())) {
        m_error = err;
        return false;
    }
    return checked([&] { return m_file.open(QIODevice::WriteOnly); });
}
