// What the build puts beside the program: the application-information file holds the suite
// database account's password, so no account outside its owner and the suite's group reads it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

#ifdef QX_RENDO_PROGRAM
TEST(ProgramFolder, TheApplicationInformationFileIsForTheSuitesAccountsOnly)
{
    const QString file = QFileInfo(QStringLiteral(QX_RENDO_PROGRAM)).dir().filePath(QStringLiteral("AppInfo.ini"));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_NE(st.st_mode & S_IRUSR, 0u);
    // Owner read and write, group read at most; nothing for other accounts.
    EXPECT_EQ(st.st_mode & 07777 & ~mode_t(0640), 0u) << std::oct << (st.st_mode & 07777);
}
#endif

} // namespace
