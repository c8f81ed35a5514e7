#pragma once
// The product versions under which a data set can have been made, each with its caption:
// three built-in versions (standard edition) and those the suite's installations registered.
// Documented routines: Create, Clear, LoadList, GetText, GetVersionText, GetName, IndexOfName.

#include <vector>

#include <QString>
#include <QStringList>

struct TDataVersionRec
{
    int Major = 0;
    int Minor = 0;
    int Release = 0; // always 0 in this system
    QString Caption;
};

class TSeihinVersionList
{
public:
    TSeihinVersionList(); // ProductKey from the application information, empty list

    QString ProductKey; // word searched for in the registry subkey names
    QString TopCaption; // when set, a fixed first entry {0, 0, 0, TopCaption}
    std::vector<TDataVersionRec> Items;
    QStringList Captions;
    int Count = 0;

    void Clear();
    // Rebuilds the list; sorted: newest version first (after the fixed first entry).
    void LoadList(bool sorted);
    QString GetText() const;                // the captions, one per line
    QString GetVersionText(int index) const; // "%d.%d"; empty for 0.0 or outside the list
    QString GetName(int index) const;
    int IndexOfName(const QString& caption) const; // exact match, first one; -1 when none

private:
    void add(const QString& versionText, const QString& caption);
};
