#pragma once
// The form-class registry: module ids and the factories of their form classes.
// Carries: RegisterFormClass, CreateModuleForm (the registry's lookup).
//
// A class is registered once: a second registration of the same class adds nothing.
// Ids are looked up without regard to letter case; the first match wins.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <typeindex>

using TFormFactory = std::function<QObject*()>;

void RegisterFormClass(std::type_index formClass, const QString& moduleId, TFormFactory factory);

template <class Form>
void RegisterFormClass(const QString& moduleId)
{
    RegisterFormClass(std::type_index(typeid(Form)), moduleId, [] { return new Form(); });
}

// A new form of the class registered under the id (the caller owns it), or null.
std::unique_ptr<QObject> CreateModuleForm(const QString& moduleId);
