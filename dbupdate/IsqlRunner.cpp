#include "dbupdate/IsqlRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

#include "core/FolderUtils.h"
#include "core/MessageHook.h"
#include "core/SystemUtils.h"
#include "core/TSystemDef.h"
#include "platform/text/AtomicFile.h"
#include "platform/text/FileUtil.h"

namespace {

const char kErrDataup[] = "ErrDataup";
const char kOutputName[] = "qxzdataup.log";

QString errDataupPath(const char* ext)
{
    return JoinPath(SystemDef().LOGDIR, QStringLiteral("%1.%2").arg(QLatin1String(kErrDataup), QLatin1String(ext)));
}

QByteArrayList readLines(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? TextLines(f.readAll()) : QByteArrayList();
}

QByteArray crlfText(const QByteArrayList& lines)
{
    QByteArray text;
    for (const QByteArray& line : lines)
        text += line + "\r\n";
    return text;
}

bool reportsFailure(const QByteArrayList& lines)
{
    for (const QByteArray& line : lines) {
        if (line.contains("Statement failed"))
            return true;
    }
    return false;
}

void keepFailedOutput(const QByteArrayList& lines)
{
    try {
        fnForceDirectories(SystemDef().LOGDIR);
        const QByteArray text = crlfText(lines);
        AtomicFile latest(errDataupPath("txt"), 0644);
        latest.Write(text.constData(), static_cast<size_t>(text.size()));
        latest.Commit();
        AppendErrDataupLog(lines);
    } catch (const EFileWrite& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

} // namespace

QByteArrayList TextLines(const QByteArray& bytes)
{
    QByteArrayList lines;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines << line;
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void AppendErrDataupLog(const QByteArrayList& lines)
{
    // The log folder is shared with the data root's other accounts: no link is followed.
    if (const int err = AppendToOwnFile(errDataupPath("log"), crlfText(lines), true))
        throw EFileWrite(errDataupPath("log"), "append", err);
}

int ExecIsqlScript(const QString& scriptPath, const QString& versionText,
                   const std::function<bool(const QByteArrayList& output)>& stampArrived)
{
    const QString output = JoinPath(QFileInfo(scriptPath).path(), QLatin1String(kOutputName));
    int result = 1;
    if (!QFileInfo::exists(scriptPath)) {
        ShowMessageBox(QStringLiteral("更新ファイル(%1)が見つかりません。\r処理を中止します。").arg(scriptPath),
                       TMsgDlgType::mtInformation);
        QFile::remove(output);
        return 18;
    }

    const TSystemDef& sd = SystemDef();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), sd.USER);
    if (sd.PASSWORD.isEmpty())
        env.remove(QStringLiteral("ISC_PASSWORD"));
    else
        env.insert(QStringLiteral("ISC_PASSWORD"), sd.PASSWORD);
    QProcess isql;
    isql.setProcessEnvironment(env);
    isql.setStandardInputFile(QProcess::nullDevice());
    // isql ends with this process: a program killed during a step leaves no isql working on
    // in the data set behind it. The signal is one isql cannot catch: on SIGTERM it only
    // cancels the statement under way and goes on with the rest of the script. What isql
    // had not committed is undone by the engine, as after a power cut.
    const pid_t parent = ::getpid();
    isql.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127); // the parent was gone before the death signal was asked for
    });
    isql.start(JoinPath(sd.PROGDIR, QStringLiteral("isql")),
               {QStringLiteral("-ch"), QStringLiteral("SJIS_0208"), QStringLiteral("-bail"), QStringLiteral("-e"),
                QStringLiteral("-m"), QStringLiteral("-i"), scriptPath, QStringLiteral("-o"), output});
    // wait: the start of a local program: the kernel's, no peer's
    if (!isql.waitForStarted(-1)) {
        ShowMessageBox(QStringLiteral("ISQL.EXEが起動できません。\r処理を中止します。"), TMsgDlgType::mtInformation);
        QFile::remove(scriptPath);
        QFile::remove(output);
        return 17;
    }
    // Window messages keep running while isql works, and isql's end wakes the wait: a step
    // goes on at once, not at the next poll.
    fnWaitForProcess(isql);

    const QByteArrayList lines = readLines(output);
    const bool failed = isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0 || reportsFailure(lines)
                        || !stampArrived(lines);
    if (failed) {
        result = 16;
        ShowError(QStringLiteral("Ver %1のデータベース更新に失敗しました。").arg(versionText));
        keepFailedOutput(lines);
    }
    QFile::remove(scriptPath);
    QFile::remove(output);
    return result;
}
