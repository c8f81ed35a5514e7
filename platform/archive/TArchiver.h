#pragma once
// The LHA archiver of the data-communication module, driven by command lines as
// the transfers call it: Unlha and UnlhaCheckArchive. Only the two command lines
// the transfers give are accepted:
//   a "<archive>" "<file>"      pack the file into a new archive
//   e "<archive>" "<folder>/"   extract the expected member into the folder
// The member expected on extraction and the most it may expand to are fixed when
// the archiver is made (the module's backup file name, the largest data set the
// module takes): a received archive names nothing else and expands no further.
// LoadArchiver stands where the library was loaded; tests replace its factory
// to see the module without an archiver.

#include <QString>

#include <functional>
#include <memory>

class TArchiver
{
public:
    TArchiver(QString expectedMember, quint64 maxMemberBytes);

    // 0 when the command succeeded; kUnlhaBadCommand for any other command line,
    // kUnlhaFailed when packing or extracting failed. The window and the output
    // buffer are not used (the transfers pass none).
    int Unlha(const void* window, const QString& commandLine, char* output, int outputSize);
    // True when the archive is sound: every member decodes with its CRC. The
    // mode (the transfers pass 2) asks for no lesser check.
    bool UnlhaCheckArchive(const QString& archive, int mode);
    // Why the last extraction failed, in the words the archiver shows its user;
    // empty after a command that succeeded.
    const QString& LastFailure() const { return m_lastFailure; }
    // The system error of a refused write of the last packing's archive (ENOSPC for a full
    // disk), or 0.
    int LastWriteError() const { return m_lastWriteError; }

private:
    QString m_expectedMember;
    quint64 m_maxMemberBytes;
    QString m_lastFailure;
    int m_lastWriteError = 0;
};

enum : int {
    kUnlhaBadCommand = 1,
    kUnlhaFailed = 2,
};

using ArchiverFactory = std::function<std::unique_ptr<TArchiver>(const QString& expectedMember, quint64 maxMemberBytes)>;

// The archiver, or null when it could not be loaded.
std::unique_ptr<TArchiver> LoadArchiver(const QString& expectedMember, quint64 maxMemberBytes);
// Replaces the factory LoadArchiver uses; an empty one restores the built-in archiver.
void SetArchiverFactory(ArchiverFactory factory);
