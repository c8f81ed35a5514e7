#pragma once
// The data-set gate over the data set this program has open (SystemDef().DataDir), for a
// receive that replaces its database: its catalogue row found from its folder, the operator's
// own lock on the row kept as it is, and the set's databases held for the whole replacement
// (a consolidated set's distributed sets with it).
// Carries: OpenDataSetGate.

#include <QString>

#include <optional>

#include "core/DataSetGate.h"
#include "core/TDataSentakuListCtl.h"

class OpenDataSetGate
{
public:
    explicit OpenDataSetGate(DataSetGate::EngineHold engineHold);

    // Closes this program's own attachment to the set (the engine refuses the hold while
    // anyone is attached, this process included), then takes the gate. Empty when it is held;
    // otherwise what to tell the operator for the act ("受信"): why, the folder and the way
    // out. Nothing of the set has changed then. When the act shuts the set's own database
    // down itself, the gate tries the engine's hold on it here and gives it back at once, so
    // that a program attached to the set is told as the gate tells it, before the act starts.
    QString Take(const QString& act);
    // What to tell the operator when the act found the open set's database (in `folder`) in
    // use by another program: as Take tells it, with the engine's words when it still refuses
    // the hold (tried by the gate, as Take tries it). Asked while the gate is held, which the
    // hold's record covers.
    QString InUseRefusal(const QString& act, const QString& folder);
    // Gives everything back (the databases online, the record cleared, the row freed); false
    // when something stays for the next list read.
    bool Release();

private:
    DataSetGate::EngineHold m_engineHold;
    TDataSentakuListCtl m_list;
    // What Take tells for the gate's refusal (none for None); a refused gate is let go.
    QString told(const QString& act, DataSetGate::Refusal refusal, const QString& unlisted);

    std::optional<DataSetGate> m_gate;
};
