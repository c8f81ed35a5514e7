/*
 * Turns the command line into a SuiteArgs with one index moving forward: options and their values
 * first, then the module, then its parameter lines. The first fault ends the parse with a message
 * in Error; Valid is set only after everything was accepted.
 */
#include "tools/qxsuite/SuiteArgs.h"

namespace {

SuiteArgs refused(const QString& why)
{
    SuiteArgs a;
    a.Error = why;
    return a;
}

} // namespace

QString SuiteUsage()
{
    return QStringLiteral("qxsuite [--run-mode N] [--data FOLDER] MODULE [NAME=VALUE ...]");
}

SuiteArgs ParseSuiteArgs(const QStringList& args)
{
    SuiteArgs a;
    int i = 0;
    // The first argument without leading dashes ends the options, so in "WebMenuL --run-mode 2"
    // the option is refused as a parameter line lacking "=".
    for (; i < args.size() && args[i].startsWith(QLatin1String("--")); ++i) {
        const QString& option = args[i];
        if (i + 1 >= args.size())
            return refused(QStringLiteral("%1 needs a value").arg(option));
        // The extra step consumes the value. An option given twice keeps its last value.
        const QString& value = args[++i];
        if (option == QLatin1String("--run-mode")) {
            bool ok = false;
            a.RunMode = value.toInt(&ok);
            if (!ok || a.RunMode < 0 || a.RunMode > 3)
                return refused(QStringLiteral("the run mode is 0, 1, 2 or 3, not \"%1\"").arg(value));
        } else if (option == QLatin1String("--data")) {
            if (value.isEmpty())
                return refused(QStringLiteral("--data needs a folder"));
            a.DataFolder = value;
        } else {
            return refused(QStringLiteral("unknown option %1").arg(option));
        }
    }
    if (i >= args.size() || args[i].isEmpty())
        return refused(QStringLiteral("no module named"));
    a.ModuleId = args[i++];
    for (; i < args.size(); ++i) {
        if (!args[i].contains(QLatin1Char('=')))
            return refused(QStringLiteral("a parameter line is NAME=VALUE, not \"%1\"").arg(args[i]));
        a.ParamLines << args[i];
    }
    a.Valid = true;
    return a;
}
