// Vote keys: what a voter may type for one, the key file's lines, and the
// table the ballot checks typed keys against.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "keys/key_file.h"
#include "keys/key_table.h"
#include "keys/vote_key.h"
#include "tests/support/temp_dir.h"

namespace {

// Turns a digest into text so that a mismatch prints as readable hex. The return builds the string
// from a char array, so it relies on sha256_hex ending its output with a NUL.
std::string hex_of(const unsigned char digest[SHA256_SIZE]) {
  char hex[SHA256_HEX_SIZE];
  sha256_hex(digest, hex);
  return hex;
}

TEST(VoteKey, TypedInAnyCaseWithOrWithoutTheHyphenOtherwiseNotAKey) {
  const struct {
    const char* typed;
    const char* key;  // nullptr: not a key
  } cases[] = {
      {"K7QX-M2PA", "K7QX-M2PA"},    {"k7qx-m2pa", "K7QX-M2PA"}, {"K7QXM2PA", "K7QX-M2PA"},
      {" K7QX-M2PA\t", "K7QX-M2PA"}, {"K7QX-M2P", nullptr},      {"K7QX-M2PAA", nullptr},
      {"K7Q-XM2PA", nullptr},        {"K7QX--M2PA", nullptr},    {"K0QX-M2PA", nullptr},
      {"KOQX-M2PA", nullptr},        {"K1QX-M2PA", nullptr},     {"KIQX-M2PA", nullptr},
      {"klQX-M2PA", nullptr},        {"K7QX M2PA", nullptr},     {"", nullptr},
  };
  for (const auto& c : cases) {
    // A fresh buffer for each case: a call that returned true without writing would leave "" here,
    // not the key from the case before.
    char out[VOTE_KEY_SIZE] = "";
    const bool ok = vote_key_normalise(c.typed, std::strlen(c.typed), out);
    EXPECT_EQ(ok, c.key != nullptr) << c.typed;
    if (ok) {
      EXPECT_STREQ(out, c.key) << c.typed;
    }
  }
  // Nothing a voter could misread is in the alphabet.
  for (char c : std::string("0O1lIL")) EXPECT_EQ(std::strchr(VOTE_KEY_ALPHABET, c), nullptr) << c;
}

// The digests as sha256sum gives them for the keys' written form.
constexpr char K7QX_DIGEST[] = "dd845a287cf53905eaaf62485650ae00690e2ae172ace3891c64a92123fedb69";
// Taken over "RU8V-E6J8", hyphen and capitals included, so a key typed another way must be
// normalised before it is hashed.
constexpr char RU8V_DIGEST[] = "6f5dfeac3251fd4e77e420fceac0635fb379ab5238be6b3193b0a2d6397a909a";

TEST(VoteKey, TheKeyFileHoldsKeysOrTheirDigestsAndNothingElse) {
  unsigned char digests[4][SHA256_SIZE];
  std::size_t count = 0;
  int bad = -1;
  // Only two of these lines give a digest, in file order: the comment and the blank line are
  // passed over, and the CR, the indent and the trailing spaces are dropped.
  const std::string good =
      std::string("# handed out at the party\r\nk7qx-m2pa\r\n\n  ") + RU8V_DIGEST + "  \n";
  ASSERT_TRUE(key_file_digests(good.data(), good.size(), digests, 4, &count, &bad));
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(hex_of(digests[0]), K7QX_DIGEST);
  EXPECT_EQ(hex_of(digests[1]), RU8V_DIGEST);
  // Lines count from 1, and 0 means no single line is at fault. The second text is a digest cut to
  // 63 digits. The third is a whole digest in capitals, refused although keys may be typed in
  // either case.
  const struct {
    std::string text;
    std::size_t max;
    int bad_line;
  } bad_files[] = {
      {"K7QX-M2PA\nK7QX-M2P\n", 4, 2},
      {std::string(K7QX_DIGEST).substr(1) + "\n", 4, 1},
      {"DD845A287CF53905EAAF62485650AE00690E2AE172ACE3891C64A92123FEDB69\n", 4, 1},
      {"K7QX-M2PA\nRU8V-E6J8\n", 1, 0},  // more keys than the table holds
  };
  for (const auto& b : bad_files) {
    EXPECT_FALSE(key_file_digests(b.text.data(), b.text.size(), digests, b.max, &count, &bad))
        << b.text;
    EXPECT_EQ(bad, b.bad_line) << b.text;
  }
}

// The loaded keys are state shared by the whole process, as no call takes a table. The failing
// loads therefore come first, while nothing is loaded.
TEST(VoteKey, TheBallotsTableTakesOnlyKeysInTheFileAndGivesTheirDigest) {
  TempDir dir;
  dir.write("keys.txt", std::string("RU8V-E6J8\n") + K7QX_DIGEST + "\n");
  dir.write("empty.txt", "# none yet\n");
  dir.write("bad.txt", "RU8V-E6J8\nhello\n");
  char error[VOTE_KEYS_ERROR_MAX];
  EXPECT_FALSE(vote_keys_load(dir.file("gone.txt").c_str(), error));
  EXPECT_EQ(std::string(error),
            dir.file("gone.txt") + ": cannot read the vote keys: No such file or directory");
  EXPECT_FALSE(vote_keys_load(dir.file("empty.txt").c_str(), error));
  EXPECT_EQ(std::string(error), dir.file("empty.txt") + ": no vote keys in it");
  EXPECT_FALSE(vote_keys_load(dir.file("bad.txt").c_str(), error));
  EXPECT_EQ(std::string(error),
            dir.file("bad.txt") + ":2: not a vote key (like K7QX-M2PA) nor its SHA-256");
  // None of the three failed loads has switched the key check on, not even bad.txt, whose first
  // line is a good key.
  EXPECT_FALSE(vote_keys_required());

  ASSERT_TRUE(vote_keys_load(dir.file("keys.txt").c_str(), error)) << error;
  EXPECT_TRUE(vote_keys_required());
  char hex[SHA256_HEX_SIZE];
  // The file lists this key only as a digest, so a match shows the typed form was normalised to
  // K7QX-M2PA before hashing.
  EXPECT_TRUE(vote_key_accepted("k7qxm2pa", 8, hex));
  EXPECT_STREQ(hex, K7QX_DIGEST);
  EXPECT_TRUE(vote_key_accepted("RU8V-E6J8", 9, hex));
  EXPECT_STREQ(hex, RU8V_DIGEST);
  EXPECT_FALSE(vote_key_accepted("RU8V-E6J9", 9, hex));
  EXPECT_FALSE(vote_key_accepted("", 0, hex));
  // Leaves no keys loaded for tests that run later in the same process.
  vote_keys_clear();
  EXPECT_FALSE(vote_keys_required());
}

}  // namespace
