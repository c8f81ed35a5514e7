/*
 * Checks the host facts against the environment and the system calls they come from. EnvVar guards
 * set or clear variables for one scope, so each block sees a known environment and the caller's
 * own values return afterwards. That matters because the environment is shared by the whole test
 * process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include <QDir>
#include <QString>

#include "platform/win/SystemInfo.h"

namespace {

// Sets or clears an environment variable for one test and restores it after.
class EnvVar
{
public:
    // A null value clears the variable. m_had is settled before the change, so the destructor can
    // tell a variable that was unset from one that was empty.
    EnvVar(const char* name, const char* value) : m_name(name), m_had(std::getenv(name) != nullptr)
    {
        // Copied into a string, because the pointer from getenv may no longer be valid once setenv
        // has changed the variable.
        if (m_had)
            m_old = std::getenv(name);
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvVar()
    {
        if (m_had)
            ::setenv(m_name, m_old.c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the tests pass literals.
    const char* m_name;
    bool m_had;
    std::string m_old;
};

TEST(SystemInfo, CommonAppDataFolderOrder)
{
    {
        // Both variables are set, so this shows which one wins, and that the trailing separator is
        // dropped.
        EnvVar common("QX_COMMON_APPDATA", "/tmp/qx-common/");
        EnvVar xdg("XDG_DATA_HOME", "/tmp/xdg");
        EXPECT_EQ(SystemInfo::CommonAppDataFolder(), "/tmp/qx-common");
    }
    {
        EnvVar common("QX_COMMON_APPDATA", nullptr);
        EnvVar xdg("XDG_DATA_HOME", "/tmp/xdg");
        EXPECT_EQ(SystemInfo::CommonAppDataFolder(), "/tmp/xdg");
    }
    {
        EnvVar common("QX_COMMON_APPDATA", nullptr);
        EnvVar xdg("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(SystemInfo::CommonAppDataFolder(), QDir::homePath() + "/.local/share");
    }
}

TEST(SystemInfo, TempAndRuntimeFolders)
{
    {
        EnvVar tmp("TMPDIR", nullptr);
        EnvVar run("XDG_RUNTIME_DIR", nullptr);
        EXPECT_EQ(SystemInfo::TempFolder(), "/tmp");
        // With no runtime folder set, the temp folder stands in for it.
        EXPECT_EQ(SystemInfo::RuntimeFolder(), "/tmp");
    }
    EnvVar tmp("TMPDIR", "/var/tmp/");
    EnvVar run("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(SystemInfo::TempFolder(), "/var/tmp");
    EXPECT_EQ(SystemInfo::RuntimeFolder(), "/run/user/1000");
}

TEST(SystemInfo, HostFacts)
{
    // Zero-filled and passed one byte short, so the name is terminated even if gethostname cuts it
    // off.
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(SystemInfo::ComputerName(), QString::fromLocal8Bit(host));
    EXPECT_FALSE(SystemInfo::UserName().isEmpty());
    EXPECT_TRUE(SystemInfo::SystemVersion().startsWith("Linux "));
    // The test program lives in the build tree's bin folder.
    EXPECT_TRUE(QDir(SystemInfo::ProgramFolder()).exists("platform_win_tests"));
}

} // namespace
