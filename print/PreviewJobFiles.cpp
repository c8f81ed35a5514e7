/*
 * Copies a previewed print job, with the files its records name, into one folder, and reads such a
 * job's header back. Saving loads all lines of the data file, copies each form and image met on
 * the way, points the record at the copy, and only then writes the changed lines as the new data
 * file. Reading checks the file and its page form first and fills the caller's record last. The
 * two meet in the *FORMFILE= line, which saving writes and reading follows.
 */
#include "print/PreviewJobFiles.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include "platform/text/Cp932.h"
#include "platform/text/FileUtil.h"
#include "platform/win/PathUtil.h"
#include "print/ChartHolder.h"
#include "print/PgvFunctions.h"
#include "print/PgvHeader.h"
#include "print/PgvTextFile.h"

namespace {

QByteArray readWhole(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1 を読めません。(%2)").arg(path, f.errorString()).toStdString());
    return f.readAll();
}

// The source is in memory as a whole before the target is touched, so a file can be copied onto
// itself when a job is saved over its own files.
void copyReplacing(const QString& from, const QString& to)
{
    // gate: a print job's file
    WriteFileAtomically(to, readWhole(from));
}

// Items count from 0, the record's keyword being item 0; text that is no number gives 0.
int intItem(const QString& line, int n)
{
    return GetNthItem(line, QLatin1Char(';'), n).toInt();
}

// An image record over the box of the line's items from `first` on, naming the file.
QString imageRecord(const QString& line, int first, const QString& file)
{
    return QStringLiteral("IMAGE;%1;%2;%3;%4;%5;0;")
        .arg(intItem(line, first))
        .arg(intItem(line, first + 1))
        .arg(intItem(line, first + 2))
        .arg(intItem(line, first + 3))
        .arg(file);
}

} // namespace

// Stops at the first file that fails, by exception; copies made until then stay in dir.
void SavePreviewJob(const QString& dataFile, const QString& formFile, const QString& dir, const QString& base)
{
    // The temporary only tests that the file opens, so an unreadable job is refused before
    // anything is written.
    if (!PgvTextFile().Open(dataFile))
        throw std::runtime_error(QStringLiteral("%1 を読めません。").arg(dataFile).toStdString());
    QStringList lines = ReadPgvLines(dataFile);
    const QString savedForm = PathUtil::Join(dir, base + QStringLiteral(".pgf"));
    const auto copyName = [&](const QString& name) { return PathUtil::Join(dir, base + QLatin1Char('_') + name); };
    int forms = 0;
    for (QString& line : lines) {
        if (line.startsWith(QLatin1String("*FORMFILE="))) {
            // A job without a page form gets an empty value, which ReadSavedJob accepts as "no
            // form".
            line = QStringLiteral("*FORMFILE=") + (formFile.isEmpty() ? QString() : savedForm);
        } else if (line.startsWith(QLatin1String("FORM;"))) {
            // The number counts FORM records, not distinct files: two records naming the same form
            // get FORMAT-1 and FORMAT-2.
            const QString copy = copyName(QStringLiteral("FORMAT-%1.pgf").arg(++forms));
            copyReplacing(GetNthItem(line, QLatin1Char(';'), 1), copy);
            line = QStringLiteral("%1;%2;%3;%4;%5;")
                       .arg(QStringLiteral("FORM"), copy, GetNthItem(line, QLatin1Char(';'), 2))
                       .arg(intItem(line, 3))
                       .arg(intItem(line, 4));
        } else if (line.startsWith(QLatin1String("IMAGE;"))) {
            const QString image = GetNthItem(line, QLatin1Char(';'), 5);
            const QString copy = copyName(QFileInfo(image).fileName());
            copyReplacing(image, copy);
            // With base "job", "IMAGE;10;20;300;400;/a/logo.bmp;0;" keeps its box 10, 20, 300, 400
            // and names "job_logo.bmp" in dir.
            line = imageRecord(line, 1, copy);
        } else if (line.startsWith(QLatin1String("CHART;"))) {
            // The chart is kept as a picture; only the first one can be, so rewriting ends here.
            const QString copy = copyName(QStringLiteral("CHART.WMF"));
            // A chart's box starts one item later than an image's, at item 2; the record becomes
            // an IMAGE record.
            line = imageRecord(line, 2, copy);
            SaveChartAsMetafile(copy);
            break;
        }
    }
    // Back to code page 932 with CR LF after every line, the last one included.
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += Cp932::FromUnicode(line) + "\r\n";
    // gate: a print job's file
    WriteFileAtomically(PathUtil::Join(dir, base + QStringLiteral(".pgv")), bytes);
    if (!formFile.isEmpty())
        copyReplacing(formFile, savedForm);
}

// On NotAJob and FormMissing the caller's job is left exactly as it was.
SavedJobRead ReadSavedJob(const QString& path, SavedJob& job)
{
    if (!QFile::exists(path) || !HasPgvMarker(path))
        return SavedJobRead::NotAJob;
    const QStringList lines = ReadPgvLines(path);
    const QString form = PgvHeaderValue(lines, QStringLiteral("*FORMFILE="));
    if (!form.isEmpty() && !QFile::exists(form))
        return SavedJobRead::FormMissing;
    job.DataFile = path;
    job.FormFile = form;
    job.PaperSize = PgvHeaderInt(lines, QStringLiteral("*PAPERSIZE="), 9);
    job.OutputPaper = PgvHeaderInt(lines, QStringLiteral("*OUTPUTPAPER="), 9);
    job.Orientation = PgvHeaderInt(lines, QStringLiteral("*ORIENTATION="), 0);
    job.TopMargin = PgvHeaderInt(lines, QStringLiteral("*TOPMARGIN="), 0);
    job.LeftMargin = PgvHeaderInt(lines, QStringLiteral("*LEFTMARGIN="), 0);
    job.NetColor1 = PgvHeaderInt(lines, QStringLiteral("*NETC1="), 0);
    job.NetColor2 = PgvHeaderInt(lines, QStringLiteral("*NETC2="), 0);
    job.UserColor1 = PgvHeaderInt(lines, QStringLiteral("*USERC1="), 0);
    job.UserColor2 = PgvHeaderInt(lines, QStringLiteral("*USERC2="), 0);
    // Only the exact text TRUE switches the form on; a missing or differently written value leaves
    // it off.
    job.FormPrint = PgvHeaderValue(lines, QStringLiteral("*FORMPRINT=")) == u"TRUE";
    return SavedJobRead::Ok;
}
