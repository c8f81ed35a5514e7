/*
 * Keeps a text file in memory as Lines and moves it between the disk and the loaders built on it.
 * Writing goes from WriteHeader through record lines built with textField and numberField to
 * saveLines; reading goes from loadLines through CheckHeader to fields on a record line.
 * WriteHeader appends to whatever Lines holds, so a loader clears Lines before it builds a new
 * file. The database and the transaction are held as pointers and joined when a statement asks for
 * them.
 */
#include "exchange/dictionary/TBaseLoader.h"

#include <QDate>
#include <QFile>
#include <QSaveFile>
#include <QRegularExpression>

#include <stdexcept>

#include "core/DataSetFolderCheck.h"
#include "core/TACCINF.h"
#include "core/TDM.h"
#include "platform/text/Cp932.h"

namespace {

const QString kKindLabel = QStringLiteral("// ファイル種別: ");
const QString kVerLabel = QStringLiteral("// ファイルVer : ");

QString dataTypeText(int dataType)
{
    switch (dataType) {
    case 1:
        return QStringLiteral("法人");
    case 2:
        return QStringLiteral("個人");
    case 3:
        return QStringLiteral("医療法人");
    default:
        return QStringLiteral("不明");
    }
}

// The major number of a version of exactly two dotted parts; 0 for any other form.
int majorNumber(const QString& version)
{
    // "1.1" gives 1, while "1" and "1.1.2" give 0 and so match only a loader version that also
    // gives 0.
    const QStringList parts = version.split(QLatin1Char('.'));
    return parts.size() == 2 ? parts.first().toInt() : 0;
}

} // namespace

TBaseLoader::TBaseLoader()
    : m_db(&dm().IBDatabaseDAT)
    , m_tr(&dm().IBTransactionDAT)
{
}

FbTransaction& TBaseLoader::transaction() const
{
    // Joined on each call, so SetDatabase or SetTransaction affects the statements made after it.
    return m_tr->On(*m_db);
}

void TBaseLoader::WriteHeader()
{
    const TACCINF& acc = AccInf();
    if (!FileKind.isEmpty())
        Lines << kKindLabel + FileKind;
    if (!FileVer.isEmpty())
        Lines << kVerLabel + FileVer;
    Lines << QStringLiteral("// データ名    : ") + acc.SHOUGOU
          << QStringLiteral("// データ種別  : ") + dataTypeText(acc.DATATYPE)
          << QStringLiteral("// データVer   : ")
                 + QStringLiteral("%1.%2.%3").arg(acc.VER_MAJOR).arg(acc.VER_MINOR1).arg(acc.VER_MINOR2)
          << QStringLiteral("// 作成日      : ") + QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
}

QString TBaseLoader::HeaderFileVer() const
{
    QString version;
    for (const QString& line : Lines)
        if (line.contains(kVerLabel))
            version = QString(line).remove(kVerLabel).trimmed();
    return version;
}

bool TBaseLoader::CheckHeader() const
{
    // The whole line must be equal; a trailing blank is enough to refuse the file.
    if (!Lines.contains(kKindLabel + FileKind))
        return false;
    const QString version = HeaderFileVer();
    // A file without a version passes. With FileVer 1.1 a file of version 1.0 passes too, and one
    // of 2.0 is refused.
    if (VerCheck && !version.isEmpty() && majorNumber(version) != majorNumber(FileVer))
        return false;
    return true;
}

QString TBaseLoader::EncodeText(const QString& text, bool removeControls)
{
    QString s = text;
    if (removeControls)
        s.remove(QRegularExpression(QStringLiteral("[\t\r\n]")));
    return s.replace(QLatin1Char('"'), QStringLiteral("''"));
}

QString TBaseLoader::DecodeText(const QString& text, bool removeControls)
{
    QString s = text;
    if (removeControls)
        s.remove(QRegularExpression(QStringLiteral("[\t\r\n]")));
    return s.replace(QStringLiteral("''"), QStringLiteral("\""));
}

QStringList TBaseLoader::fields(const QString& line)
{
    m_splitter.Split(line);
    return m_splitter.Items;
}

QString TBaseLoader::textField(const QString& value)
{
    return QLatin1Char('"') + QString(value).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QStringLiteral("\",");
}

QString TBaseLoader::numberField(qint64 value)
{
    return QString::number(value) + QLatin1Char(',');
}

void TBaseLoader::loadLines(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file %1. %2").arg(fileName, file.errorString()).toStdString());
    QString text = Cp932::ToUnicode(file.readAll());
    // CR LF goes first: replacing the lone CR before it would turn each CR LF into two breaks and
    // add empty lines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Lines = text.split(QLatin1Char('\n'));
    if (!Lines.isEmpty() && Lines.last().isEmpty())
        Lines.removeLast(); // the break after the last line ends it, it starts no line
}

void TBaseLoader::saveLines(const QString& fileName) const
{
    QString text;
    for (const QString& line : Lines)
        text += line + QStringLiteral("\r\n");
    // Checked before the file is opened, so a refused name leaves the disk as it was.
    if (IsDataSetFileName(fileName))
        throw std::runtime_error(QStringLiteral("Cannot write file %1. It is a data set's own file.").arg(fileName).toStdString());
    // gate: the dictionary's text file (never a set's own)
    QSaveFile file(fileName);
    // The target is replaced only by commit(); a failure before it leaves the earlier file in
    // place.
    if (!file.open(QIODevice::WriteOnly) || file.write(Cp932::FromUnicode(text)) < 0 || !file.commit())
        throw std::runtime_error(
            QStringLiteral("Cannot write file %1. %2").arg(fileName, file.errorString()).toStdString());
}
