#pragma once
// LHA archives of one file, as the relay transfers use them. Writing is ours
// (level-2 header, method "-lh5-"); reading goes through liblhasa.

#include <QString>

// Packs `file` into a new archive at `archive`: one member named by the file's
// name alone, a level-2 header whose common extended header carries the header
// CRC, the data's CRC-16, and the closing 0 byte. Written to a temporary name
// and renamed, so a failure leaves no archive behind (an older one stays as it
// was). Files of 4 GiB and more do not fit the header and fail. writeError, when given,
// receives the system error of a refused write of the archive (ENOSPC for a full disk), or 0
// when the failure lies elsewhere.
bool WriteLhaArchive(const QString& archive, const QString& file, int* writeError = nullptr);

// Every member decodes and matches its CRC and length; an archive without
// members, or one that cannot be read, is not sound.
bool CheckLhaArchive(const QString& archive);

// Extracts the archive's one member, which must be a plain file named exactly
// `member` (no folder part, no link, not a folder), into `folder` under that
// name, through a temporary file that is renamed only after the member decoded
// with the right CRC. A second member, or any other name, fails and nothing is
// written. A member whose stated size is more than maxLength, or more than the
// folder's free space (or the process's file-size limit), is refused before a byte
// is written, and the decoding never writes past the stated size: a few kilobytes
// that expand to gigabytes stop at the header. The extracted file is the caller's
// alone (mode 0600). On failure `failure`, when given, receives one of the texts
// below.
bool ExtractLhaMember(const QString& archive, const QString& folder, const QString& member, quint64 maxLength,
                      QString* failure = nullptr);

// The reasons an extraction fails, as the archiver words them.
extern const char* const kLhaDamaged;      // unreadable, or the data does not match its header
extern const char* const kLhaWrongMember;  // another name, a path, a link, a folder, a second member
extern const char* const kLhaNoSpace;      // the stated size does not fit the target
extern const char* const kLhaTooLarge;     // the stated size is more than the caller takes
extern const char* const kLhaNoFolder;     // the target folder does not exist
extern const char* const kLhaWriteFailed;  // the target could not be written
