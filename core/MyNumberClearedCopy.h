#pragma once
// A copy of a data set without its personal-number information, for a backup that must not
// carry it: the live data set is backed up and restored into a work folder of its own
// beside it, and "＃USE" and the administration password entries are cleared there (with
// the clearing's log row). The live data set is only read. The work folder goes when the
// object goes.

#include <QString>

#include <cstdint>

class MyNumberClearedCopy
{
public:
    // server: as the settings name it; TDM::OnLocalEngine tells the road.
    MyNumberClearedCopy(const QString& server, const QString& databaseFile);
    ~MyNumberClearedCopy();
    MyNumberClearedCopy(const MyNumberClearedCopy&) = delete;
    MyNumberClearedCopy& operator=(const MyNumberClearedCopy&) = delete;

    // Makes the copy; processName goes into the clearing's log row. False when any step
    // failed (reported by that step).
    bool Make(const QString& processName);
    // The copy's database file.
    const QString& DatabaseFile() const { return m_copy; }
    // The live data set's personal-number switch, as read before the clearing.
    int32_t Use() const { return m_use; }

private:
    QString m_server, m_source, m_folder, m_backup, m_copy;
    int32_t m_use = 0;
    bool m_folderMade = false;
};
