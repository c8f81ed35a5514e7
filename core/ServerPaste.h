#pragma once
// A paste the database server copies (client-server modes): the target's catalogue row is
// held by this run for the copy, and the copy goes through a work folder on the server that
// belongs to that hold. A run cut anywhere leaves a lock and a folder the next list read frees
// (ClearEndedRowRuns), since the lock names its run.
// Carries: ServerPasteWorkFolder, PasteOnServer.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

#include "core/DataSetGate.h"

// The server work folder of a paste onto the row: one paste at a time holds the row, so the
// folder is that paste's alone.
QString ServerPasteWorkFolder(const TDataSentakuListCtl& list, int32_t rec);

enum class ServerPasteResult { Copied, Failed, Held, Refused, InUse };

// Copies sourceFolder's database over targetFolder's on the server while holding row rec with
// the operator's log-in code, and the databases of distributed (the target's distributed sets'
// folders) with it; the target says it is being pasted into while held. Held: another run holds
// the row, and nothing was done. Refused: the gate refused for another reason (a distributed
// set in use, a free row's folder that holds a set nobody listed, a step that failed), which
// refused (when given) is told, and nothing was done. InUse: a program attached to the target's
// database refused the copy's shutdown before the swap, and nothing was replaced. whileHeld (when given) runs after the
// copy, whether it succeeded, before the row is freed: the catalogue row follows the copy while
// a cut run's hold still says what it left.
ServerPasteResult PasteOnServer(TDataSentakuListCtl& list, int32_t rec, const QString& sourceFolder,
                                const QString& targetFolder, const QStringList& distributed = {},
                                const std::function<void(bool copied)>& whileHeld = {},
                                const std::function<void(DataSetGate::Refusal, const DataSetGate&)>& refused = {});
