/*
 * Builds the isql script of one update step as a list of Shift_JIS lines, saves it in a temporary
 * folder and has isql run it. The constructor lays down the header and connection, the Add methods
 * append the body in the order they are called, and Text closes it with the stamp, a read-back of
 * the version and EXIT. When the script carries the stamp, the version found in isql's output is
 * part of what decides success. After StampAfterWork the script has neither stamp nor read-back,
 * and the caller must write the version itself with WriteStamp once Run has succeeded.
 */
#include "dbupdate/TDbUpdateScript.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include "core/AppGlobals.h"
#include "core/FolderUtils.h"
#include "core/TSystemDef.h"
#include "dbupdate/IsqlRunner.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/AtomicFile.h"
#include "platform/text/Cp932.h"

namespace {

const char kScriptName[] = "qxzdataup.sql";
// Has to equal the column alias in both queries of readBackLines, because stampArrived finds the
// version by this name at the start of an output line.
constexpr QByteArrayView kReadBackColumn = "STORED_VERSION";

QByteArray sjis(const QString& text)
{
    QByteArray out;
    QString bad;
    // A character without a Shift_JIS form stops the step with an exception that names it, so no
    // altered text gets into a script.
    if (!Cp932::TryFromUnicode(text, out, &bad))
        throw std::invalid_argument("text Shift_JIS cannot hold: " + bad.toStdString());
    return out;
}

QString folderOfKind(TDbUpdateScript::Kind kind)
{
    return kind == TDbUpdateScript::System ? SystemDef().SYSDIR : SystemDef().DataDir;
}

QString fileOfKind(TDbUpdateScript::Kind kind)
{
    return kind == TDbUpdateScript::System ? SysDbFileName : DataDbFileName;
}

} // namespace

QString sqlQuote(const QString& text)
{
    // Refused before quoting, since Add rewrites line breaks and would change a value that held
    // one. A plain quote is fine: a'b becomes 'a''b'.
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            throw std::invalid_argument("a control character in a value for a script");
    }
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

TDbUpdateScript::TDbUpdateScript(Kind kind, int major, int minor1, int minor2, bool setNames)
    : m_kind(kind)
    , m_major(major)
    , m_minor1(minor1)
    , m_minor2(minor2)
    , m_stampTime(QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")))
{
    const TSystemDef& sd = SystemDef();
    Add(QStringLiteral("/* %1,%2,%3 */").arg(m_stampTime, sd.PCNAME).arg(sd.OPNO));
    Add(QString());
    Add(QStringLiteral("CONNECT %1;").arg(sqlQuote(DatabaseName())));
    if (setNames)
        Add(QStringLiteral("SET NAMES SJIS_0208;"));
}

// With host srv and path p the result is srv:p in any mode but stand-alone. In stand-alone mode a
// filled HOSTNAME is ignored and the result is :p or p, depending on GOGLOBAL.
QString TDbUpdateScript::DatabaseName() const
{
    const TSystemDef& sd = SystemDef();
    const QString path = JoinPath(folderOfKind(m_kind), fileOfKind(m_kind));
    // The host the data module would use (a server in connection modes 1 and 2) comes
    // first; the go-global form only without one.
    if (ConnectMode != cmStandAlone && !sd.HOSTNAME.isEmpty())
        return sd.HOSTNAME + QLatin1Char(':') + path;
    if (sd.GOGLOBAL)
        return QLatin1Char(':') + path;
    return path;
}

QString TDbUpdateScript::VersionText() const
{
    return QStringLiteral("%1.%2.%3").arg(m_major).arg(m_minor1).arg(m_minor2);
}

QString TDbUpdateScript::VersionFolder() const
{
    // The numbers are joined without dots, so version 1.2.3 looks in the folder 123 under SQLDIR.
    return JoinPath(SystemDef().SQLDIR, QStringLiteral("%1%2%3").arg(m_major).arg(m_minor1).arg(m_minor2));
}

void TDbUpdateScript::Add(const QString& entry)
{
    QString text = entry;
    // Every break is brought down to LF first; going straight to CR LF would turn an existing CR
    // LF into CR CR LF. The entry gets no break at its end, because Text adds one after each
    // element.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    m_lines.push_back(sjis(text));
}

void TDbUpdateScript::AddResource(const QString& resourcePath)
{
    QFile f(resourcePath);
    // A missing resource is treated as a programming error and throws, whereas AddShippedFile
    // leaves a missing file for the caller to handle. The lines go in without conversion, so they
    // must already be Shift_JIS.
    if (!f.open(QIODevice::ReadOnly))
        throw std::logic_error("missing statement resource " + resourcePath.toStdString());
    for (const QByteArray& line : TextLines(f.readAll()))
        m_lines.push_back(line);
}

bool TDbUpdateScript::AddShippedFile(const QString& name)
{
    QFile f(JoinPath(VersionFolder(), name));
    // Any failure to open ends here, an unreadable file included. A file that opens but is empty
    // still returns true.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : TextLines(f.readAll())) {
        if (!line.isEmpty())
            m_lines.push_back(line);
    }
    return true;
}

// The system database gains a row with each step, while the accounting database keeps its version
// in the single row REC=1, which is updated or, if absent, inserted. WriteStamp writes the same
// row with bound values, so a change to the columns has to be made in both.
QByteArray TDbUpdateScript::stampLines() const
{
    const QString memo = sqlQuote(m_stampTime);
    if (m_kind == System)
        return sjis(QStringLiteral("INSERT INTO VERSION(MAJOR,MINOR1,MINOR2,MEMO) VALUES(%1,%2,%3,%4);\r\nCOMMIT;")
                        .arg(m_major).arg(m_minor1).arg(m_minor2).arg(memo));
    return sjis(QStringLiteral("UPDATE OR INSERT INTO ACCVERSION(REC,MAJOR,MINOR1,MINOR2,MEMO)\r\n"
                               "VALUES(1,%1,%2,%3,%4) MATCHING (REC);\r\nCOMMIT;")
                    .arg(m_major).arg(m_minor1).arg(m_minor2).arg(memo));
}

QByteArray TDbUpdateScript::Text() const
{
    QByteArray text;
    for (const QByteArray& line : m_lines)
        text += line + "\r\n";
    // The stamp closes the script, so a database stops at its old version when a statement
    // of the step fails.
    if (m_stampInScript)
        text += stampLines() + "\r\n" + readBackLines() + "\r\n";
    text += "EXIT;\r\n";
    return text;
}

// SET LIST ON makes isql print the column name and its value on one line, the form stampArrived
// parses. For the system database the highest version is read, not the row just added: a step to
// 1.2.3 on a database already holding 1.3.0 reads back 1.3.0 and does not count as arrived.
QByteArray TDbUpdateScript::readBackLines() const
{
    const char* query = m_kind == System ? "SELECT FIRST 1 MAJOR || '.' || MINOR1 || '.' || MINOR2 AS "
                                           "STORED_VERSION FROM VERSION ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC;"
                                         : "SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 AS STORED_VERSION "
                                           "FROM ACCVERSION WHERE REC=1;";
    return QByteArrayLiteral("SET LIST ON;\r\n") + query;
}

bool TDbUpdateScript::stampArrived(const QByteArrayList& output) const
{
    // isql lists the read-back as "STORED_VERSION <blanks> <version>"; its echo of the
    // query starts with SELECT. No such line: the stamp never ran, as when a body left its
    // terminator set and isql took the stamp for part of an unfinished statement.
    QByteArray stored;
    for (const QByteArray& line : output) {
        // The length is tested before the character after the name is looked at, so a line holding
        // the bare name is passed over. If several lines match, the last one counts.
        if (line.startsWith(kReadBackColumn) && line.size() > kReadBackColumn.size()
            && line.at(kReadBackColumn.size()) == ' ')
            stored = line.mid(kReadBackColumn.size()).trimmed();
    }
    // Without a matching line the stored text stays empty, which can never equal a version with
    // its two dots.
    return stored == VersionText().toLatin1();
}

int TDbUpdateScript::Run()
{
    // Local to Run, so the script file is gone as soon as Run returns; a hook that wants to keep
    // it must copy it while it is called.
    QTemporaryDir work; // mode 0700, removed with everything in it
    if (!work.isValid())
        return dbuFileMissing;
    const QString path = work.filePath(QLatin1String(kScriptName));
    {
        // The inner block ends the life of the file object before the hook and isql get the path.
        const QByteArray text = Text();
        // gate: the script in the run's own temporary folder
        AtomicFile f(path, 0600);
        f.Write(text.constData(), static_cast<size_t>(text.size()));
        f.Commit();
    }
    if (StepScriptWrittenHook)
        StepScriptWrittenHook(path);
    if (m_stampInScript)
        return ExecIsqlScript(path, VersionText(),
                              [this](const QByteArrayList& output) { return stampArrived(output); });
    // There is no read-back in this script, so the output check accepts everything and cannot tell
    // whether the stamp is in place.
    const int result = ExecIsqlScript(path, VersionText(), [](const QByteArrayList&) { return true; });
    if (result == dbuDone && StepScriptDoneHook)
        StepScriptDoneHook(VersionText());
    return result;
}

// The values are bound, so the time needs no sqlQuote here. Nothing is committed: if the caller
// rolls back, the version row goes together with the step's work.
void TDbUpdateScript::WriteStamp(FbTransaction& tr) const
{
    FbQuery q(tr, m_kind == System ? QStringLiteral("INSERT INTO VERSION(MAJOR,MINOR1,MINOR2,MEMO) "
                                                    "VALUES(:MAJOR,:MINOR1,:MINOR2,:MEMO)")
                                   : QStringLiteral("UPDATE OR INSERT INTO ACCVERSION(REC,MAJOR,MINOR1,MINOR2,MEMO) "
                                                    "VALUES(1,:MAJOR,:MINOR1,:MINOR2,:MEMO) MATCHING (REC)"));
    q.Bind({{"MAJOR", m_major}, {"MINOR1", m_minor1}, {"MINOR2", m_minor2}, {"MEMO", m_stampTime}});
    q.ExecQuery();
    q.Close();
}
