#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace {

// The libraries the dynamic loader maps when the program starts, as ldd lists them.
QString librariesAtStart()
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(QX_RENDO_PROGRAM)});
    if (!ldd.waitForFinished(30000) || ldd.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(ldd.readAllStandardOutput());
}

// Libraries of the transfer, archive, metafile and cipher roads, and the database client,
// are loaded when a road first calls them: a start-up that mapped them would pay for them
// before the log-on window.
TEST(ProgramStart, MapsNoLibraryThatOnlyLaterRoadsUse)
{
    const QString mapped = librariesAtStart();
    ASSERT_TRUE(mapped.contains(QLatin1String("libQt6Widgets"))) << qPrintable(mapped);
    const QStringList onDemand = QStringLiteral(QX_ON_DEMAND_SONAMES).split(QLatin1Char(','));
    ASSERT_EQ(onDemand.size(), 8);
    for (const QString& soname : onDemand)
        EXPECT_FALSE(mapped.contains(soname)) << qPrintable(soname) << " is mapped at start";
}

} // namespace
