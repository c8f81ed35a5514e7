#pragma once
// The interface through which the module launcher talks to a module form.
// Carries: IModuleForm (Run, SetParams).

#include <QStringList>

class IModuleForm
{
public:
    virtual ~IModuleForm() = default;
    // The module's work: mode 1 modal (the form's result), other modes modeless (1).
    virtual int Run(int mode) = 0;
    // name=value lines; unknown names are ignored, missing ones keep the module's default.
    virtual void SetParams(const QStringList& params) = 0;
};
