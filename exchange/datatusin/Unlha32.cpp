/*
 * Keeps a name-keyed table of callable entries in one shared binding and dispatches calls through
 * it. Loading first points the whole table at fallbacks, then overrides two entries with lambdas
 * that call the loaded archiver; freeing restores the fallbacks and destroys the archiver. A call
 * is checked against the static name and argument-count list before it reaches the table, so the
 * lambdas can index their arguments unchecked. The binding has no locking of its own.
 */
#include "exchange/datatusin/Unlha32.h"

#include <QMessageBox>

#include <functional>
#include <map>
#include <memory>

#include "core/AppGlobals.h"
#include "core/MessageHook.h"
#include "exchange/relay/TRelaySettings.h"
#include "platform/archive/TArchiver.h"

// UnlhaCall compares these counts exactly, and the bound lambdas rely on them: "Unlha" reads a[1]
// because 4 arguments are guaranteed. Lowering a count here can put such an index out of range.
const std::array<TUnlhaEntry, 41> UnlhaEntries = {{
    {"UnlhaGetVersion", 0},           {"UnlhaGetSubVersion", 0},      {"UnlhaGetRunning", 0},
    {"UnlhaGetBackGroundMode", 0},    {"UnlhaSetBackGroundMode", 1},  {"UnlhaGetCursorMode", 0},
    {"UnlhaSetCursorMode", 1},        {"UnlhaGetCursorInterval", 0},  {"UnlhaSetCursorInterval", 1},
    {"Unlha", 4},                     {"UnlhaCheckArchive", 2},       {"UnlhaConfigDialog", 3},
    {"UnlhaGetFileCount", 1},         {"UnlhaOpenArchive", 3},        {"UnlhaCloseArchive", 1},
    {"UnlhaFindFirst", 3},            {"UnlhaFindNext", 2},           {"UnlhaGetArcFileName", 3},
    {"UnlhaGetArcFileSize", 1},       {"UnlhaGetArcOriginalSize", 1}, {"UnlhaGetArcCompressedSize", 1},
    {"UnlhaGetArcRatio", 1},          {"UnlhaGetArcDate", 1},         {"UnlhaGetArcTime", 1},
    {"UnlhaGetArcOSType", 1},         {"UnlhaGetFileName", 3},        {"UnlhaGetMethod", 3},
    {"UnlhaGetOriginalSize", 1},      {"UnlhaGetCompressedSize", 1},  {"UnlhaGetRatio", 1},
    {"UnlhaGetDate", 1},              {"UnlhaGetTime", 1},            {"UnlhaGetWriteTime", 1},
    {"UnlhaGetAccessTime", 1},        {"UnlhaGetCreateTime", 1},      {"UnlhaGetCRC", 1},
    {"UnlhaGetAttribute", 1},         {"UnlhaGetOSType", 1},          {"UnlhaQueryFunctionList", 1},
    {"UnlhaSetOwnerWindow", 1},       {"UnlhaClearOwnerWindow", 0},
}};

namespace {

struct Entry
{
    std::function<int(const QVariantList&)> call;
    bool bound = false; // to the archiver, not to the fallback
};

struct Binding
{
    std::unique_ptr<TArchiver> archiver;
    // Empty until the first load or call; UnlhaBound then answers false.
    std::map<QString, Entry> entries;
    bool loaded = false;
};

Binding& binding()
{
    static Binding b;
    return b;
}

void bindFallbacks()
{
    Binding& b = binding();
    b.entries.clear();
    for (const TUnlhaEntry& e : UnlhaEntries) {
        const QString name = QLatin1String(e.Name);
        // The name is captured by value because the entry outlives this loop pass.
        b.entries[name] = {[name](const QVariantList&) { return UnlhaNotLoaded(name); }, false};
    }
}

} // namespace

void LoadUnlhaDll()
{
    Binding& b = binding();
    b.archiver.reset();
    b.loaded = false;
    bindFallbacks();
    // A null result leaves the fallbacks in place and loaded false.
    b.archiver = LoadArchiver(DataBackupFileName, ReadRelaySettings().MaxDataBytes());
    if (!b.archiver)
        return;
    // The built-in archiver offers the two entries the transfers use.
    TArchiver* lha = b.archiver.get();
    // The lambda holds a plain pointer, owned by the binding, so it must be replaced before the
    // archiver goes. Of the four arguments only the second is passed on.
    b.entries[QStringLiteral("Unlha")] = {
        [lha](const QVariantList& a) { return lha->Unlha(nullptr, a[1].toString(), nullptr, 0); }, true};
    b.entries[QStringLiteral("UnlhaCheckArchive")] = {
        [lha](const QVariantList& a) { return lha->UnlhaCheckArchive(a[0].toString(), a[1].toInt()) ? 1 : 0; }, true};
    b.loaded = true;
}

void FreeUnlhaDll()
{
    Binding& b = binding();
    b.loaded = false;
    // Drops the lambdas pointing at the archiver before it is destroyed.
    bindFallbacks();
    b.archiver.reset();
}

bool UnlhaLoaded()
{
    return binding().loaded;
}

bool UnlhaBound(const QString& name)
{
    // Uses find, so that asking about an unknown name adds no entry.
    const auto& entries = binding().entries;
    const auto it = entries.find(name);
    return it != entries.end() && it->second.bound;
}

int UnlhaCall(const QString& name, const QVariantList& args)
{
    for (const TUnlhaEntry& e : UnlhaEntries) {
        if (name != QLatin1String(e.Name))
            continue;
        if (args.size() != e.ArgCount)
            return 0;
        Binding& b = binding();
        if (b.entries.empty())
            bindFallbacks(); // called before any load: every entry is at its fallback
        // The name matched the list that fills the map, so at() finds it.
        return b.entries.at(name).call(args);
    }
    return 0;
}

int UnlhaNotLoaded(const QString& name)
{
    // A box of its own: the caption is not the application's.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("PANIC!!"), name + QStringLiteral(": LHA.DLL not loaded."),
                    QMessageBox::Ok);
    TMessage m;
    m.type = TMsgDlgType::mtError;
    m.text = box.text();
    m.results = {mrOk};
    // Points at a local box, valid only until this function returns.
    m.dialog = &box;
    RouteMessage(m);
    return 0;
}
