/*
 * Turns the transfers' command lines into calls of the archive routines. A command is recognised
 * by its letter and two quoted texts, which go to WriteLhaArchive or ExtractLhaMember; the reason
 * of a failure stays in the object until the next command. LoadArchiver makes the object, through
 * a replaceable factory if one is set.
 */
#include "platform/archive/TArchiver.h"

#include <QStringList>

#include "platform/archive/LhaArchive.h"

namespace {

// Splits `"x" "y"` into its two quoted texts; false for anything else.
bool twoQuoted(const QString& rest, QString& first, QString& second)
{
    static const QString sep = QStringLiteral("\" \"");
    // This only keeps the cut below in range. Six characters such as "x" "" still pass and are
    // refused later for the empty part.
    if (rest.size() < 6 || !rest.startsWith(QLatin1Char('"')) || !rest.endsWith(QLatin1Char('"')))
        return false;
    const QString inner = rest.mid(1, rest.size() - 2);
    const QStringList parts = inner.split(sep);
    if (parts.size() != 2)
        return false;
    for (const QString& p : parts)
        if (p.isEmpty() || p.contains(QLatin1Char('"')))
            return false;
    first = parts[0];
    second = parts[1];
    return true;
}

// A local static is built on first use, so setting a factory during static initialisation works
// too.
ArchiverFactory& factory()
{
    static ArchiverFactory f;
    return f;
}

} // namespace

TArchiver::TArchiver(QString expectedMember, quint64 maxMemberBytes)
    : m_expectedMember(std::move(expectedMember)), m_maxMemberBytes(maxMemberBytes)
{
}

int TArchiver::Unlha(const void* /*window*/, const QString& commandLine, char* /*output*/, int /*outputSize*/)
{
    QString archive, other;
    // Cleared before parsing, so even a bad command leaves no reason from an earlier one.
    m_lastFailure.clear();
    m_lastWriteError = 0;
    if (commandLine.startsWith(QLatin1String("a ")) && twoQuoted(commandLine.mid(2), archive, other))
        return WriteLhaArchive(archive, other, &m_lastWriteError) ? 0 : kUnlhaFailed;
    if (commandLine.startsWith(QLatin1String("e ")) && twoQuoted(commandLine.mid(2), archive, other)
        && other.endsWith(QLatin1Char('/')))
        return ExtractLhaMember(archive, other, m_expectedMember, m_maxMemberBytes, &m_lastFailure) ? 0 : kUnlhaFailed;
    return kUnlhaBadCommand;
}

bool TArchiver::UnlhaCheckArchive(const QString& archive, int /*mode*/)
{
    return CheckLhaArchive(archive);
}

std::unique_ptr<TArchiver> LoadArchiver(const QString& expectedMember, quint64 maxMemberBytes)
{
    if (factory())
        return factory()(expectedMember, maxMemberBytes);
    return std::make_unique<TArchiver>(expectedMember, maxMemberBytes);
}

void SetArchiverFactory(ArchiverFactory f)
{
    factory() = std::move(f);
}
