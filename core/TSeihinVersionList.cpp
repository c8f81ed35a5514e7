/*
 * Builds a list of product versions from an optional fixed entry, built-in versions and registry
 * subkeys, and answers lookups by index or caption. LoadList collects into Items, sorts if asked,
 * and only then fills Captions and Count, so one index fits all three. The lookups rely on that
 * and need LoadList to have run.
 */
#include "core/TSeihinVersionList.h"

#include <algorithm>

#include "core/TAppInfoRec.h"
#include "core/TSystemDef.h"
#include "platform/win/Registry.h"

TSeihinVersionList::TSeihinVersionList()
    : ProductKey(AppInfo().ZaimuRegKey)
{
}

void TSeihinVersionList::Clear()
{
    Count = 0;
    Captions.clear();
    Items.clear();
}

// A version text of exactly three parts; major and minor from the first two, non-numbers 0.
// A version already in the list is not added again.
void TSeihinVersionList::add(const QString& versionText, const QString& caption)
{
    const QStringList parts = versionText.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return;
    const int major = parts[0].toInt();
    const int minor = parts[1].toInt();
    // The third part plays no role: a registered "3.0.5" counts as the built-in 3.0 and is
    // dropped, so the caption added first stays. The fixed entry also takes part, as version 0.0.
    const bool known = std::any_of(Items.begin(), Items.end(),
                                   [&](const TDataVersionRec& r) { return r.Major == major && r.Minor == minor; });
    if (!known)
        Items.push_back({major, minor, 0, caption});
}

void TSeihinVersionList::LoadList(bool sorted)
{
    Clear();
    if (!TopCaption.isEmpty())
        Items.push_back({0, 0, 0, TopCaption});
    if (EditionKind == 0) {
        add(QStringLiteral("1.0.0"), QStringLiteral("09版"));
        add(QStringLiteral("2.0.0"), QStringLiteral("10版"));
        add(QStringLiteral("3.0.0"), QStringLiteral("11版"));
    }
    const QString regKey = AppInfo().RegKey;
    if (!regKey.isEmpty() && Registry::KeyExists(regKey)) {
        const QString product = ProductKey.toUpper();
        for (const QString& sub : Registry::SubKeys(regKey)) {
            // An empty product word is refused explicitly because every string contains the empty
            // string, and all subkeys would be taken.
            if (product.isEmpty() || !sub.toUpper().contains(product))
                continue;
            const QString path = regKey + QLatin1Char('\\') + sub;
            add(Registry::ReadString(path, QStringLiteral("Version")), Registry::ReadString(path, QStringLiteral("Type")));
        }
    }
    if (sorted) {
        // The fixed entry has version 0.0 and would sink to the end, so sorting starts behind it;
        // 1.0, 2.0, 3.0 become 3.0, 2.0, 1.0.
        const auto first = Items.begin() + (TopCaption.isEmpty() ? 0 : 1);
        std::stable_sort(first, Items.end(), [](const TDataVersionRec& a, const TDataVersionRec& b) {
            return a.Major != b.Major ? a.Major > b.Major : a.Minor > b.Minor;
        });
    }
    for (const TDataVersionRec& r : Items)
        Captions << r.Caption;
    Count = static_cast<int>(Items.size());
}

QString TSeihinVersionList::GetText() const
{
    return Captions.join(QLatin1Char('\n'));
}

QString TSeihinVersionList::GetVersionText(int index) const
{
    if (index < 0 || index >= Count)
        return {};
    const TDataVersionRec& r = Items[index];
    // Version 0.0 marks the fixed entry, which stands for no particular version, so its text is
    // empty.
    if (r.Major == 0 && r.Minor == 0)
        return {};
    return QStringLiteral("%1.%2").arg(r.Major).arg(r.Minor);
}

QString TSeihinVersionList::GetName(int index) const
{
    return index >= 0 && index < Count ? Items[index].Caption : QString();
}

int TSeihinVersionList::IndexOfName(const QString& caption) const
{
    return static_cast<int>(Captions.indexOf(caption));
}
