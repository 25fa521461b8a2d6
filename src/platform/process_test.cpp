// The OS calls behind the companion launcher. Starting a real program is
// tested with the launcher itself, which owns a program to start.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#endif

#include "platform/environment.hpp"
#include "platform/file_status.hpp"
#include "platform/spawn.hpp"
#include "succeeded.hpp"

using varek::testing::succeeded;

namespace varek::platform {
namespace {

namespace fs = std::filesystem;

// Sets a variable of this process's environment by the OS's own call, so
// that the reading side is checked against what the system holds.
void setVariable(const char8_t* name, const char8_t* value) {
#ifdef _WIN32
  const fs::path wideName(name);
  if (value) {
    SetEnvironmentVariableW(wideName.c_str(), fs::path(value).c_str());
  } else {
    SetEnvironmentVariableW(wideName.c_str(), nullptr);
  }
#else
  const auto* n = reinterpret_cast<const char*>(name);
  if (value)
    setenv(n, reinterpret_cast<const char*>(value), 1);
  else
    unsetenv(n);
#endif
}

TEST(EnvironmentTest, ReadsSetEmptyAndMissingVariables) {
  setVariable(u8"VAREK_TEST_PATH", u8"C:\\Users\\Zoë Ångström\\AppData\\Local");
  EXPECT_EQ(
      environmentVariable("VAREK_TEST_PATH"),
      std::string(reinterpret_cast<const char*>(u8"C:\\Users\\Zoë Ångström\\AppData\\Local")));

  setVariable(u8"VAREK_TEST_PATH", u8"");
  const auto empty = environmentVariable("VAREK_TEST_PATH");
  // Some systems cannot hold an empty variable and drop it; either way it
  // has no content.
  EXPECT_TRUE(!empty || empty->empty());

  setVariable(u8"VAREK_TEST_PATH", nullptr);
  EXPECT_EQ(environmentVariable("VAREK_TEST_PATH"), std::nullopt);
}

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::temp_directory_path() / (std::string("varek-process-") + info->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_ / u8"Zoë folder");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  static std::string utf8(const fs::path& p) {
    const auto text = p.u8string();
    return std::string(text.begin(), text.end());
  }

  fs::path folder_;
};

TEST_F(FileSystemTest, AnyEntryHasAStatusAndAMissingOneFails) {
  const fs::path file = folder_ / u8"Zoë folder" / "VAREKCompanion.exe";
  std::ofstream(file) << "x";
  EXPECT_TRUE(fileStatus(utf8(file)));
  EXPECT_TRUE(succeeded(fileStatus(utf8(folder_ / u8"Zoë folder"))));

  const auto missing = fileStatus(utf8(folder_ / "missing.exe"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text().find("missing.exe"), std::string::npos)
      << missing.error().text();
}

TEST_F(FileSystemTest, StartingWhatCannotRunFails) {
  const std::vector<std::string> arguments{"--background"};
  EXPECT_FALSE(startDetached(utf8(folder_ / "missing.exe"), arguments));
  // A folder has a status but is no program.
  EXPECT_FALSE(startDetached(utf8(folder_ / u8"Zoë folder"), arguments));
}

}  // namespace
}  // namespace varek::platform
