#pragma once
// The project's helper scripts the demos start (the stand-ins, the loopback server) and the
// KEY=VALUE files in which those scripts leave their ports and accounts.
// Carries: DemoScript, ReadEnvFile.

#include <QMap>
#include <QString>

// The script's path in the source tree's scripts folder.
QString DemoScript(const char* name);
// The KEY=VALUE lines of a script's env file; throws std::runtime_error naming the file when
// it cannot be read.
QMap<QString, QString> ReadEnvFile(const QString& file);
