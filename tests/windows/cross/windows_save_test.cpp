// The Windows forms of the save, the ballot name and the program's
// directory, run under wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "app/executable_directory.h"
#include "ballot/file_replacement.h"
#include "ballot/n_to_fname.h"
#include "ballot/name.h"
#include "ballot/stale_temporaries.h"
#include "tests/support/scripted_device.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the runtime from turning CR LF into LF, so sizes and bytes compare exactly. A
// file that cannot be opened reads as an empty string, not as an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, closed at the end of the statement, so no handle is still open when a
// test then changes the file's attributes or times.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Directories are listed as well as files, so comparing the whole set also shows up a temporary
// left behind.
std::set<std::string> entries() {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
  return names;
}

// The first step that fails skips the rest, and its error is copied out before `r` goes away.
bool save(const char* target, const std::string& bytes, int* error) {
  FileReplacement r;
  const bool saved = replacement_open(&r, target) &&
                     replacement_write(&r, bytes.data(), bytes.size()) && replacement_commit(&r);
  *error = r.error;
  return saved;
}

class WindowsSave : public testing::Test {
 protected:
  // The tests use bare names such as "joe.DAT", so each runs inside a directory of its own, named
  // by process id and test. Clearing it first covers a process id that comes round again.
  void SetUp() override {
    home_ = fs::current_path();
    dir_ =
        fs::temp_directory_path() / ("ballot-save-" + std::to_string(GetCurrentProcessId()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Windows will not remove a directory that is some process's current one, so the test steps
    // out first.
    fs::current_path(home_);
    // A read-only file would resist removal if a test stopped early. Where there is no such file
    // the call fails and nothing depends on it.
    SetFileAttributesW((dir_ / "joe.DAT").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path home_, dir_;
};

TEST_F(WindowsSave, NewFileThenAResaveReplacesItWhole) {
  int error = -1;
  ASSERT_TRUE(save("joe.DAT", std::string(4054, 'a'), &error));
  EXPECT_EQ(read_file("joe.DAT"), std::string(4054, 'a'));
  // A rename onto an existing name fails on Windows; the save must not.
  ASSERT_TRUE(save("joe.DAT", "MIRQ" + std::string(4050, 'b'), &error)) << std::strerror(error);
  EXPECT_EQ(read_file("joe.DAT"), "MIRQ" + std::string(4050, 'b'));
  EXPECT_EQ(entries(), std::set<std::string>{"joe.DAT"});
}

TEST_F(WindowsSave, RefusesWhatOpeningForWritingWouldRefuse) {
  struct Case {
    const char* what;
    void (*make)();
    int error;
  };
  const Case cases[] = {
      {"a directory", [] { fs::create_directory("joe.DAT"); }, EISDIR},
      {"a read-only file",
       [] {
         write_file("joe.DAT", "earlier");
         SetFileAttributesW(L"joe.DAT", FILE_ATTRIBUTE_READONLY);
       },
       EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    int error = 0;
    EXPECT_FALSE(save("joe.DAT", std::string(4054, 'x'), &error));
    EXPECT_EQ(error, c.error) << std::strerror(error);
    // What was there is untouched and nothing else was left.
    EXPECT_EQ(entries(), std::set<std::string>{"joe.DAT"});
    if (!fs::is_directory("joe.DAT")) {
      EXPECT_EQ(read_file("joe.DAT"), "earlier");
    }
    // The read-only mark has to go before the removal, and the name must be free for the next
    // case.
    SetFileAttributesW(L"joe.DAT", FILE_ATTRIBUTE_NORMAL);
    fs::remove_all("joe.DAT");
  }
}

TEST_F(WindowsSave, ClearsOnlyItsOwnStaleTemporaries) {
  // `stale` and `other` are both aged below, so `other` can survive only because it belongs to
  // another ballot name, and `fresh` only because of its age.
  const char* stale = ".joe.DAT.0a1b2c";
  const char* fresh = ".joe.DAT.3d4e5f";
  const char* other = ".bob.DAT.0a1b2c";
  for (const char* n : {stale, fresh, other}) write_file(n, "partial");
  fs::create_directory(".joe.DAT.aaaaaa");
  // Stale: last written two minutes ago.
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
  // FILETIME counts units of 100 nanoseconds, 10,000,000 to the second, so 120 seconds are
  // 1,200,000,000 units. Subtracting in the 64-bit member carries the borrow between the two
  // halves.
  t.QuadPart -= 120ULL * 10000000ULL;
  const FILETIME old{t.LowPart, t.HighPart};
  for (const char* n : {stale, other}) {
    // The handle shares nothing, so it must be closed before the cleanup tries to delete the file.
    const HANDLE h = CreateFileA(n, FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &old));
    CloseHandle(h);
  }
  remove_stale_temporaries("joe.DAT");
  EXPECT_EQ(entries(), (std::set<std::string>{fresh, other, ".joe.DAT.aaaaaa"}));
}

TEST(WindowsName, ReservedDeviceNamesGetAnUnderscore) {
  struct Case {
    const char* handle;
    const char* file;
  };
  // "console" only begins like a device name and gains no underscore. In "aux.x" the dot itself
  // becomes the underscore, giving "aux_x.DAT".
  for (const Case& c : {Case{"con", "con_.DAT"}, Case{"LPT1", "LPT1_.DAT"},
                        Case{"aux.x", "aux_x.DAT"}, Case{"console", "console.DAT"},
                        Case{"conout$", "conout$_.DAT"}, Case{"CONIN$", "CONIN$_.DAT"}}) {
    script_reset();
    // `Name` is shared and rewritten in place, so it is cleared to keep the tail of a longer
    // earlier name out of the next one.
    std::memset(Name, 0, NAME_SIZE);
    std::strcpy(reinterpret_cast<char*>(Name), c.handle);
    n_to_fname(Name);
    EXPECT_STREQ(reinterpret_cast<char*>(Name), c.file) << c.handle;
  }
}

// A voter whose handle is a device's name gets a ballot file all the same.
TEST_F(WindowsSave, AHandleThatNamesADeviceIsSavedAsAFile) {
  for (const char* handle : {"conout$", "CONIN$", "con", "nul"}) {
    script_reset();
    std::memset(Name, 0, NAME_SIZE);
    std::strcpy(reinterpret_cast<char*>(Name), handle);
    n_to_fname(Name);
    const char* name = reinterpret_cast<char*>(Name);
    int error = -1;
    EXPECT_TRUE(save(name, std::string(4054, 'v'), &error))
        << handle << ": " << std::strerror(error);
    // Reading back matters because a device such as "nul" accepts a write and keeps nothing.
    EXPECT_EQ(read_file(name), std::string(4054, 'v')) << handle;
  }
  // One file for each of the four handles, with no temporaries beside them.
  EXPECT_EQ(entries().size(), 4u);
}

TEST(WindowsPaths, ExecutableDirectoryEndsInASeparator) {
  char dir[MAX_PATH];
  ASSERT_TRUE(executable_directory(dir, sizeof dir));
  const std::string d = dir;
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d.back(), '\\');
  // Both paths are resolved first, so a difference in spelling alone does not fail the test.
  EXPECT_EQ(fs::canonical(fs::path(d)), fs::canonical(fs::path(BALLOT_BINARY_DIR)));
  // Four bytes hold no more than a drive root such as "C:\" with its terminator, so a longer
  // directory must be refused, not cut short.
  EXPECT_FALSE(executable_directory(dir, 4));
}

}  // namespace
