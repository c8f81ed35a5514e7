#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace {

// The libraries the dynamic loader maps when the program starts, as ldd lists them.
QString librariesAtStart(const QString& program)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {program});
    if (!ldd.waitForFinished(30000) || ldd.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(ldd.readAllStandardOutput());
}

QStringList onDemandLibraries()
{
    return QStringLiteral(QX_ON_DEMAND_SONAMES).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The build's list of libraries loaded when first used names the library of every road that
// loads one: a road left out of it would go unguarded below.
TEST(ProgramStart, TheOnDemandListNamesEveryRoadsLibrary)
{
    struct Road { const char* name; const char* library; };
    const Road roads[] = {
        {"transfer", "libcurl.so"},
        {"zip archive", "libzip.so"},
        {"lzh archive", "liblhasa.so"},
        {"metafile", "libwmf"},
        {"enhanced metafile", "libemf2svg.so"},
        {"database client", "libfbclient.so"},
        {"cipher", "libcrypto.so"},
        {"secure transfer", "libssl.so"},
    };
    const QStringList listed = onDemandLibraries();
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        EXPECT_EQ(listed.filter(QLatin1String(road.library)).size(), 1) << qPrintable(listed.join(QLatin1Char(' ')));
    }
}

// Libraries of the transfer, archive, metafile and cipher roads, and the database client,
// are loaded when a road first calls them: a start-up that mapped them would pay for them
// before the log-on window. The wizard and the suite stand-in link the same libraries.
TEST(ProgramStart, MapsNoLibraryThatOnlyLaterRoadsUse)
{
    for (const char* program : {QX_RENDO_PROGRAM, QX_SUITE_PROGRAM}) {
        SCOPED_TRACE(program);
        const QString mapped = librariesAtStart(QString::fromLocal8Bit(program));
        ASSERT_TRUE(mapped.contains(QLatin1String("libQt6Widgets"))) << qPrintable(mapped);
        for (const QString& soname : onDemandLibraries())
            EXPECT_FALSE(mapped.contains(soname)) << qPrintable(soname) << " is mapped at start";
    }
}

} // namespace
