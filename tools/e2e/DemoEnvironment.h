#pragma once
// What an installed suite leaves on a machine, written for a demo or test data root:
// the settings ini whose LOCAL section points at the system database (stand-alone mode),
// and the suite's registry key with its product name and version.

#include <QString>

struct FixtureSystem;

namespace DemoEnvironment {
// Data set 1's communication IDs and passwords: data exchange and cash book.
inline const QString kDataId = QStringLiteral("QX0001");
inline const QString kDataPassword = QStringLiteral("demo-pass");
inline const QString kCashBookId = QStringLiteral("CB0001");
inline const QString kCashBookPassword = QStringLiteral("cb-pass");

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
// The name of the data set on the demo's shared server.
inline const QString kSharedDataSet = QStringLiteral("共有の法人データ");
// A shared server for the data selection's shared list: the folder gets the ShareDir folder
// with one area, "0001", holding a corporation of its own (kSharedDataSet). Nothing mounts
// it: the operator assigns the folder with 共有割当. Throws when a step fails.
void AddSharedServer(const QString& folder);
// Another operator (code 11, "鈴木一郎") logged on at another computer ("PC-KEIRI"), as the
// logged-in users' list shows them.
void AddLoggedOnOperator(const QString& sysDir);
// Gives the data set its communication IDs and passwords (above).
void SetCommunicationIds(const QString& dataSetFolder);
// The demo system with data set 1 as the office's cash book stands after its last send to
// the client (every cash line stamped, communication IDs set), the demo's corporation and
// its assets kept: the system of the cash-book application's folder.
void BuildCashBookSystem(const QString& sysDir);
// The installed suite's product name the registry key carries.
QString ProductName();
// The information file beside each data set of the catalogue, and the catalogue row's version
// name, as the suite leaves them once it has opened the data set: both read from the data
// set's own records, the version named from the installed versions of the registry. Needs the
// application information loaded (the registry key it names) and the registry written.
void WriteDataInfoFiles(const QString& sysDir);
// The demo's whole data root: the system (data set 1 with its communication IDs), the old data
// set, the settings and registry of an installed suite, the data sets' information files and
// the cash-book application's system in its folder. Throws when a step fails.
void Prepare(const QString& appDataRoot);
} // namespace DemoEnvironment
