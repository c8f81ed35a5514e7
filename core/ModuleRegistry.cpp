/*
 * Keeps a process-wide list of form factories; registration appends to it and creation scans it
 * from the front.
 */
#include "core/ModuleRegistry.h"

#include <vector>

namespace {

struct Entry
{
    std::type_index formClass;
    QString moduleId;
    TFormFactory factory;
};

std::vector<Entry>& registry()
{
    // Built on first use, so a registration made during another file's static initialisation
    // already finds a constructed list.
    static std::vector<Entry> entries;
    return entries;
}

} // namespace

void RegisterFormClass(std::type_index formClass, const QString& moduleId, TFormFactory factory)
{
    for (const Entry& e : registry())
        if (e.formClass == formClass)
            return;
    registry().push_back({formClass, moduleId, std::move(factory)});
}

std::unique_ptr<QObject> CreateModuleForm(const QString& moduleId)
{
    for (const Entry& e : registry())
        if (e.moduleId.compare(moduleId, Qt::CaseInsensitive) == 0)
            return std::unique_ptr<QObject>(e.factory());
    return nullptr;
}
