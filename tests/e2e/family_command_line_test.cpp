// The programs' command lines, one family: --help and --version on
// standard output with status 0, an unknown option one line and the usage
// status, a full disk under --help a write error and a failure, each
// under the name the program was started as.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

struct Program {
  const char* exe;
  const char* usage;  // what --help's first line says after the name
};

const Program PROGRAMS[] = {
    {BALLOT_EXE, " [OPTION]...\n"},
    {TALLY_EXE, " [OPTION]... PATH...\n"},
    {IMPORT_EXE, " [OPTION]... FILE.(bin|xb|ans) NAME\n"},
    {BALLOT_KEYS_EXE, " make N [--sheet FILE] [--hashes FILE]\n"},
#ifdef SERVE_EXE
    {SERVE_EXE, " --listen ADDR:PORT --ballots DIR [--settings FILE]\n"},
#endif
};

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The copyright the packaging hands the programs out under.
std::string packaged_copyright() {
  std::ifstream in(BALLOT_SOURCE_DIR "/packaging/copyright");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Copyright: ", 0) == 0) return line.substr(11);
  return "(none in packaging/copyright)";
}

// The program run with its standard output on a device that is always
// full, as a disk can be.
ProgramRun run_into_full_disk(const std::string& exe, const std::string& option) {
  return run_program({"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/full", exe, option});
}

TEST(FamilyCommandLine, HelpVersionUnknownOptionAndAFullDisk) {
  TempDir dir;
  const std::string copyright = "Copyright (C) " + packaged_copyright();
  for (const Program& p : PROGRAMS) {
    // As built, and under another name: the messages follow argv[0].
    const std::string renamed = dir.file("renamed-" + base_name(p.exe));
    ASSERT_EQ(symlink(p.exe, renamed.c_str()), 0);
    for (const std::string& exe : {std::string(p.exe), renamed}) {
      const std::string name = base_name(exe);
      SCOPED_TRACE(exe);

      const ProgramRun help = run_program({exe, "--help"});
      EXPECT_EQ(help.status, 0);
      EXPECT_EQ(help.err, "");
      EXPECT_EQ(help.out.rfind("Usage: " + name + p.usage, 0), 0u) << help.out;
      for (const char* option : {"--help", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
      for (const std::string& line : output_lines(help.out)) EXPECT_LE(line.size(), 79u) << line;

      const ProgramRun version = run_program({exe, "--version"});
      EXPECT_EQ(version.status, 0);
      EXPECT_EQ(version.err, "");
      const std::vector<std::string> v = output_lines(version.out);
      ASSERT_GE(v.size(), 3u) << version.out;
      EXPECT_EQ(v[0], name + " " + BALLOT_VERSION_EXPECTED);
      EXPECT_EQ(v[1], copyright);
      EXPECT_EQ(v[2].rfind("License MIT", 0), 0u) << v[2];

      for (const char* unknown : {"--no-such-option", "--no-such-option=1", "-Z"}) {
        const ProgramRun bad = run_program({exe, unknown, "--help"});
        const std::string shown = std::string(unknown).substr(0, std::string(unknown).find('='));
        EXPECT_EQ(bad.status, 64) << unknown;
        EXPECT_EQ(bad.out, "");
        EXPECT_EQ(bad.err, name + ": unknown option '" + shown + "'; try '" + name + " --help'\n");
      }

      for (const char* option : {"--help", "--version"}) {
        const ProgramRun full = run_into_full_disk(exe, option);
        EXPECT_EQ(full.status, 74) << option;
        EXPECT_EQ(full.err, name + ": write error: No space left on device\n") << option;
      }
    }
  }
}

}  // namespace
