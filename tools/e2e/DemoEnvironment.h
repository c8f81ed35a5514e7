#pragma once
// What an installed suite leaves on a machine, written for a demo or test data root:
// the settings ini whose LOCAL section points at the system database (stand-alone mode),
// and the suite's registry key with its product name and version.

#include <QString>

struct FixtureSystem;

namespace DemoEnvironment {
// Sets QX_COMMON_APPDATA (and QX_REGISTRY_FILE beside it) for this process.
void UseAppDataRoot(const QString& appDataRoot);
// Writes both files under the root; the system database lies in sysDir.
void Write(const QString& appDataRoot, const QString& sysDir, const QString& productVersion = QStringLiteral("10.0.0"));
// The demo's system: the demo operator (code 10, password "pass") and two data sets, a
// corporation and a medical corporation, with assets in every depreciation method.
FixtureSystem DemoSystem();
// Adds the demo's old data set: a corporation made at data version 0.1.0 as one in use
// (journal, balances, dictionaries, data password "Tax2024a"), in catalogue row 3, with the
// demo operator's facility. Its row is grey in the data selection until the version-up
// dialog has brought it up to date. The data set's name.
QString AddOldDataSet(const QString& sysDir);
// The installed suite's product name the registry key carries.
QString ProductName();
} // namespace DemoEnvironment
