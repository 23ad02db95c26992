#include "tally/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/tally/tally_fixture.h"

namespace {

std::string hex_of(const std::string& s) { return digest_hex(sha256(s.data(), s.size())); }

// The standard vectors, which between them cross every padding case: a
// tail that leaves room for the length, one that does not, whole blocks.
TEST(Sha256, StandardVectors) {
  EXPECT_EQ(hex_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(hex_of(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// A ballot's checksum as the spool's receipts get it: from sha256sum.
TEST(Sha256, AgreesWithSha256sumOnABallot) {
  TempDir dir;
  const std::string b =
      make_ballot({{cat("vga"), 0, "Caf\x82"}, {cat("ansi"), 9, std::string(80, '\xDB')}});
  dir.write("x.DAT", b);
  const ProgramRun r = run_program({"/usr/bin/sha256sum", dir.file("x.DAT")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 64), hex_of(b));
}

}  // namespace
