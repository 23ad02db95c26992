// Which files count: every kind of broken file refused with where and
// why, receipts, one ballot per voter, identical ballots.
#include "tally/collect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "ballot/ballot_format.h"
#include "tally/digest.h"
#include "tests/support/receipt_cases.h"
#include "tests/tally/tally_fixture.h"

namespace {

Collection collect(const TempDir& dir, bool recursive = false, bool drop_identical = false) {
  CollectRules rules;
  rules.recursive = recursive;
  rules.drop_identical = drop_identical;
  Collection c;
  collect_ballots({dir.path}, rules, &c);
  return c;
}

std::string good() { return make_ballot({{cat("vga"), 0, "Moth"}}); }

// Overwrites one byte and keeps the length, so the size is right and the fault must be found in
// the contents. The position must lie inside the ballot.
std::string with_byte(std::string b, int at, char value) {
  b[static_cast<std::size_t>(at)] = value;
  return b;
}

struct Broken {
  const char* what;
  // Puts the broken thing into the folder under the given name. It is a function and not a string
  // because a folder, a FIFO or a link to nothing has no bytes to write.
  std::function<void(const TempDir&, const std::string& name)> make;
  long long offset;
  const char* reason;  // the start of it
};

// Names the case in test listings, which would otherwise show its bytes.
void PrintTo(const Broken& b, std::ostream* os) { *os << b.what; }

class BrokenFile : public ::testing::TestWithParam<Broken> {};

// Puts one broken file next to a good one and expects one refusal and one counted ballot.
// files_read is 2 in each case: the refused one is included even when it is a folder or a FIFO.
TEST_P(BrokenFile, IsRefusedWithWhereAndWhyAndTheRestStillCount) {
  const Broken& b = GetParam();
  TempDir dir;
  put_ballot(dir, "fine.DAT", {{cat("vga"), 0, "Lumen"}});
  b.make(dir, "bad.DAT");
  const Collection c = collect(dir);
  ASSERT_EQ(c.refused.size(), 1u) << b.what;
  EXPECT_EQ(c.refused[0].path, dir.file("bad.DAT"));
  EXPECT_EQ(c.refused[0].offset, b.offset) << b.what;
  // rfind from position 0 matches only at the start, so a reason may go on after the part given in
  // the table.
  EXPECT_EQ(c.refused[0].reason.rfind(b.reason, 0), 0u) << b.what << ": " << c.refused[0].reason;
  ASSERT_EQ(c.counted.size(), 1u);
  EXPECT_EQ(c.counted[0].path, dir.file("fine.DAT"));
  EXPECT_EQ(c.files_read, 2);
}

auto bytes(std::string b) {
  // The string is captured by value, since the table's entries run long after the argument that
  // built them is gone.
  return [b](const TempDir& d, const std::string& n) { d.write(n, b); };
}

// A receipt beside a good ballot.
auto with_receipt(std::string receipt) {
  // The ballot itself is good, so a refusal can come only from the receipt. bad.DAT loses its last
  // four characters and the receipt becomes bad.txt.
  return [receipt](const TempDir& d, const std::string& n) {
    d.write(n, good());
    d.write(n.substr(0, n.size() - 4) + ".txt", receipt);
  };
}

// Places are counted from 0 here and from 1 in the reasons: 1 is "answer 2" and 4 is "answer 5".
// Both constants must stand above BROKEN, which is built from them.
const int VGA2 = ballot_answer_offset(REC_VGA, 1);
const int BOTS5 = ballot_answer_offset(REC_BOTS, 4);

// For a wrong size the offset is the first byte missing (4053) or the first too many (4054), and
// the megabyte is reported for its length although its magic is wrong too. "Moth" has its NUL at +
// 4, so the ESC at + 2 is inside the text and the z at + 40 is after it. The 81 letters fill bytes
// 0 to 80 of the answer, and the missing NUL is reported at the last of them, + 80.
const Broken BROKEN[] = {
    {"empty", bytes(""), 0, "too short: 0 bytes"},
    {"one byte short", bytes(good().substr(0, BALLOT_FILE_SIZE - 1)), BALLOT_FILE_SIZE - 1,
     "too short: 4053 bytes"},
    {"one byte long", bytes(good() + "x"), BALLOT_FILE_SIZE, "too long: 4055 bytes"},
    {"a megabyte", bytes(std::string(1 << 20, 'M')), BALLOT_FILE_SIZE, "too long"},
    {"another magic", bytes(with_byte(good(), 3, 'X')), 0, "not a ballot"},
    {"a control byte in a text",
     bytes(with_byte(make_ballot({{cat("vga"), 1, "Moth"}}), VGA2 + 2, '\x1b')), VGA2 + 2,
     "vga answer 2: control byte 0x1B"},
    {"a text without its NUL", bytes(make_ballot({{cat("bots"), 4, std::string(81, 'w')}})),
     BOTS5 + 80, "bots answer 5: no NUL"},
    {"a byte after the NUL",
     bytes(with_byte(make_ballot({{cat("vga"), 1, "Moth"}}), VGA2 + 40, 'z')), VGA2 + 40,
     "vga answer 2: byte 0x7A after the text's NUL"},
    {"a folder", [](const TempDir& d, const std::string& n) { mkdir(d.file(n).c_str(), 0755); }, 0,
     "not a regular file"},
    {"a FIFO, never opened for a read that could block",
     [](const TempDir& d, const std::string& n) { mkfifo(d.file(n).c_str(), 0644); }, 0,
     "not a regular file"},
    {"a link to nothing",
     [](const TempDir& d, const std::string& n) { symlink("/nonexistent", d.file(n).c_str()); }, 0,
     "cannot be opened"},
    {"a receipt of a megabyte", with_receipt(std::string(1 << 20, 'x')), 0,
     "receipt bad.txt: too long"},
};

INSTANTIATE_TEST_SUITE_P(Tally, BrokenFile, ::testing::ValuesIn(BROKEN));

// The spool's own table of receipts: the tally takes exactly those the
// spool's check takes, and lists the rest with the check's reason.
TEST(Collect, AReceiptIsReadByTheSpoolsOneCheck) {
  const std::string ballot = good();
  for (const ReceiptCase& c : receipt_cases(ballot)) {
    TempDir dir;
    dir.write("joe.DAT", ballot);
    dir.write("joe.txt", c.receipt);
    const Collection got = collect(dir);
    if (c.fault == nullptr) {
      EXPECT_EQ(got.counted.size(), 1u) << c.what;
      // The message is built only when the expectation fails, and then the list is not empty, so
      // refused[0] exists.
      EXPECT_TRUE(got.refused.empty()) << c.what << ": " << got.refused[0].reason;
      continue;
    }
    EXPECT_TRUE(got.counted.empty()) << c.what;
    ASSERT_EQ(got.refused.size(), 1u) << c.what;
    EXPECT_EQ(got.refused[0].reason, std::string("receipt joe.txt: ") + c.fault) << c.what;
  }
}

// The ending of the name decides: .DAT in capitals or small letters is taken, even as the whole
// name, while notes.txt and .joe.DAT.Ab12Cd hold good ballots and are left out.
TEST(Collect, AFolderGivesItsDatFilesHiddenOnesTooAndItsSubfoldersOnlyWhenRecursive) {
  TempDir dir;
  put_ballot(dir, "joe.DAT", {});
  put_ballot(dir, ".DAT", {{cat("vga"), 0, "a"}});
  put_ballot(dir, "ann.dat", {{cat("vga"), 0, "b"}});
  put_ballot(dir, "notes.txt", {{cat("vga"), 0, "c"}});
  put_ballot(dir, ".joe.DAT.Ab12Cd", {{cat("vga"), 0, "d"}});  // the spool's temporary file
  mkdir(dir.file("sub").c_str(), 0755);
  put_ballot(dir, "sub/deep.DAT", {{cat("vga"), 0, "e"}});
  // A link back to the folder itself: the recursive run must still come to an end and list each
  // file once.
  symlink(dir.path.c_str(), dir.file("loop").c_str());

  // Keeps the collection's order, which goes by the whole path: deep.DAT comes last because sub/
  // sorts after joe.DAT.
  auto names = [](const Collection& c) {
    std::vector<std::string> n;
    for (const CountedBallot& b : c.counted) {
      const std::string p = b.path;
      n.push_back(p.substr(p.rfind('/') + 1));
    }
    return n;
  };
  EXPECT_EQ(names(collect(dir)), (std::vector<std::string>{".DAT", "ann.dat", "joe.DAT"}));
  EXPECT_EQ(names(collect(dir, true)),
            (std::vector<std::string>{".DAT", "ann.dat", "joe.DAT", "deep.DAT"}));

  // A file named on the command line is read whatever its name, and a
  // file reached twice is one ballot.
  Collection c;
  collect_ballots({dir.file("notes.txt"), dir.path, dir.file("joe.DAT")}, {}, &c);
  // notes.txt, .DAT, ann.dat and joe.DAT make four. Were joe.DAT read twice, it would be two
  // ballots of one voter and show up in replaced.
  EXPECT_EQ(c.counted.size(), 4u);
  EXPECT_EQ(c.files_read, 4);
  EXPECT_TRUE(c.replaced.empty());
}

// A file reached twice (its folder and itself) is read once, whether it
// counts, is replaced or is refused: each is listed once.
TEST(Collect, AFileReachedTwiceIsListedOnce) {
  TempDir dir;
  mkdir(dir.file("monday").c_str(), 0755);
  mkdir(dir.file("tuesday").c_str(), 0755);
  put_ballot(dir, "monday/joe.DAT", {{cat("vga"), 0, "one"}}, 1000);
  put_ballot(dir, "tuesday/joe.DAT", {{cat("vga"), 0, "two"}}, 2000);
  dir.write("monday/bad.DAT", "MIRQ");
  Collection c;
  CollectRules recursive;
  recursive.recursive = true;
  // The folder alone gives all three files; two are then named again, one that is replaced and one
  // that is refused, and files_read must stay 3.
  collect_ballots({dir.path, dir.file("monday/joe.DAT"), dir.file("monday/bad.DAT")}, recursive,
                  &c);
  EXPECT_EQ(c.files_read, 3);
  ASSERT_EQ(c.counted.size(), 1u);
  EXPECT_EQ(c.counted[0].path, dir.file("tuesday/joe.DAT"));
  ASSERT_EQ(c.replaced.size(), 1u);
  EXPECT_EQ(c.replaced[0].path, dir.file("monday/joe.DAT"));
  ASSERT_EQ(c.refused.size(), 1u);
  EXPECT_EQ(c.refused[0].path, dir.file("monday/bad.DAT"));
}

TEST(Collect, TheLatestBallotOfAVoterCountsAndTheOthersAreListedAsReplaced) {
  TempDir dir;
  mkdir(dir.file("monday").c_str(), 0755);
  mkdir(dir.file("tuesday").c_str(), 0755);
  mkdir(dir.file("wednesday").c_str(), 0755);
  // The same file name without receipts: one voter.
  put_ballot(dir, "monday/joe.DAT", {{cat("vga"), 0, "one"}}, 1000);
  // The files are not written in the order of their times: Wednesday's 3000 is the latest and must
  // win, though Tuesday's is written after it.
  put_ballot(dir, "wednesday/joe.DAT", {{cat("vga"), 0, "three"}}, 3000);
  put_ballot(dir, "tuesday/joe.DAT", {{cat("vga"), 0, "two"}}, 2000);
  put_ballot(dir, "tuesday/ann.DAT", {{cat("vga"), 0, "ann"}}, 2000);

  // The same SSH key under two handles, in a spool: one voter, and the
  // receipt's end time decides, not the file's.
  auto spool = [&](const std::string& stem, const std::string& handle, const std::string& ended,
                   long long mtime) {
    // Built from the same vote as the file, so that the digest in the receipt is that of the bytes
    // on the disk.
    const std::string b = make_ballot({{cat("vga"), 0, handle}});
    put_ballot(dir, "monday/" + stem + ".DAT", {{cat("vga"), 0, handle}}, mtime);
    dir.write("monday/" + stem + ".txt",
              "handle = " + handle + "\nfile_name = " + handle +
                  ".DAT\nssh_key = SHA256:abc\nstarted = 2027-07-14T20:00:00Z\n"
                  "ended = " +
                  ended + "\nversion = 1.0.0\nsha256 = " +
                  digest_hex(digest_of(b.data(), b.size())) + "\n");
  };
  // The file times contradict the receipts: kim's file is the newer (9000 against 100), but
  // kimmy's receipt ends an hour later, so kimmy's ballot must win.
  spool("20270714T201503Z.h.1.kim", "kim", "2027-07-14T20:15:03Z", 9000);
  spool("20270714T211503Z.h.2.kimmy", "kimmy", "2027-07-14T21:15:03Z", 100);

  const Collection c = collect(dir, true);
  // Six ballots come from three voters: the SSH key, ann.DAT and joe.DAT. Both lists are in order
  // of path.
  ASSERT_EQ(c.counted.size(), 3u);
  EXPECT_EQ(c.counted[0].path, dir.file("monday/20270714T211503Z.h.2.kimmy.DAT"));
  EXPECT_STREQ(c.counted[0].voter, "ssh key SHA256:abc");
  EXPECT_EQ(c.counted[1].path, dir.file("tuesday/ann.DAT"));
  EXPECT_STREQ(c.counted[1].voter, "file ann.DAT");
  EXPECT_EQ(c.counted[2].path, dir.file("wednesday/joe.DAT"));
  ASSERT_EQ(c.replaced.size(), 3u);
  EXPECT_EQ(c.replaced[0].path, dir.file("monday/20270714T201503Z.h.1.kim.DAT"));
  EXPECT_EQ(c.replaced[0].by, dir.file("monday/20270714T211503Z.h.2.kimmy.DAT"));
  // Each replaced ballot names the one that finally counts.
  EXPECT_EQ(c.replaced[1].path, dir.file("monday/joe.DAT"));
  EXPECT_EQ(c.replaced[1].by, dir.file("wednesday/joe.DAT"));
  EXPECT_EQ(c.replaced[2].path, dir.file("tuesday/joe.DAT"));
  EXPECT_EQ(c.replaced[2].by, dir.file("wednesday/joe.DAT"));
  EXPECT_EQ(c.replaced[2].voter, "file joe.DAT");
  EXPECT_TRUE(c.refused.empty());
}

TEST(Collect, ByteIdenticalBallotsOfDifferentVotersAreFlaggedAndDroppedOnlyWhenAsked) {
  TempDir dir;
  const std::vector<Vote> same = {{cat("vga"), 0, "Moth"}, {cat("bots"), 0, "Helio"}};
  // The three file names make three voters, and the same votes make the same bytes. The times make
  // c.DAT the original, though a.DAT comes first by path.
  put_ballot(dir, "b.DAT", same, 2000);
  put_ballot(dir, "a.DAT", same, 3000);
  put_ballot(dir, "c.DAT", same, 1000);  // the earliest: the one the others copy
  // Shares c.DAT's time and its vga vote but has no bots vote, so its bytes differ and it is not
  // listed as identical.
  put_ballot(dir, "d.DAT", {{cat("vga"), 0, "Moth"}}, 1000);

  const Collection kept = collect(dir);
  EXPECT_EQ(kept.counted.size(), 4u);
  ASSERT_EQ(kept.identical.size(), 2u);
  EXPECT_EQ(kept.identical[0].path, dir.file("a.DAT"));
  EXPECT_EQ(kept.identical[0].same_as, dir.file("c.DAT"));
  EXPECT_FALSE(kept.identical[0].dropped);
  EXPECT_EQ(kept.identical[1].path, dir.file("b.DAT"));

  // The copies leave counted but stay in identical, marked as dropped, while the original goes on
  // counting.
  const Collection dropped = collect(dir, false, true);
  ASSERT_EQ(dropped.counted.size(), 2u);
  EXPECT_EQ(dropped.counted[0].path, dir.file("c.DAT"));
  EXPECT_EQ(dropped.counted[1].path, dir.file("d.DAT"));
  EXPECT_TRUE(dropped.identical[0].dropped);
}

}  // namespace

namespace {

// Receipts give whole seconds: two ballots of a voter in one second are
// told apart by their files' times, not by their names.
TEST(Collect, BallotsOfAVoterInOneSecondGoByTheFilesTimes) {
  TempDir dir;
  auto spool = [&](const std::string& stem, const std::string& text, long long mtime) {
    const std::string b = make_ballot({{cat("vga"), 0, text}});
    put_ballot(dir, stem + ".DAT", {{cat("vga"), 0, text}}, mtime);
    dir.write(stem + ".txt",
              "file_name = .DAT\nstarted = 2027-07-14T20:00:00Z\n"
              "ended = 2027-07-14T20:15:03Z\nversion = 1.0.0\nsha256 = " +
                  digest_hex(digest_of(b.data(), b.size())) + "\n");
  };
  // As text "h.10." sorts before "h.9.", so taking the last name would pick "first". The file
  // times, 2001 against 2000, make "second" the one that counts.
  spool("20270714T201503Z.h.9.", "first", 2000);
  spool("20270714T201503Z.h.10.", "second", 2001);
  const Collection c = collect(dir);
  ASSERT_EQ(c.counted.size(), 1u);
  EXPECT_EQ(c.counted[0].path, dir.file("20270714T201503Z.h.10..DAT"));
  // No handle typed: none in the receipt, and the empty handle from here.
  EXPECT_STREQ(c.counted[0].voter, "handle \"\" from this host");
  ASSERT_EQ(c.replaced.size(), 1u);
  EXPECT_EQ(c.replaced[0].path, dir.file("20270714T201503Z.h.9..DAT"));
}

}  // namespace

namespace {

// A spool ballot: its receipt holds the handle and these other values.
struct Cast {
  // Names both files and is also the ballot's one vote, so two casts with different stems do not
  // come out as identical ballots.
  std::string stem;
  std::string handle;
  std::string extra;  // more receipt lines: "remote = ...\n", "ssh_key = ...\n"
  std::string ended;  // HH:MM:SS on the poll's day
};

// Writes a ballot and a receipt that fits it, digest included. file_name takes the first eight
// characters of the handle: DarkAngel1 and DarkAngel2 both give DarkAnge.DAT, so only the handle
// line tells them apart.
void cast(const TempDir& dir, const Cast& c) {
  const std::string b = make_ballot({{cat("vga"), 0, c.stem}});
  dir.write(c.stem + ".DAT", b);
  dir.write(c.stem + ".txt", "handle = " + c.handle + "\nfile_name = " + c.handle.substr(0, 8) +
                                 ".DAT\n" + c.extra + "started = 2027-07-14T20:00:00Z\n" +
                                 "ended = 2027-07-14T" + c.ended + "Z\nversion = 1.0.0\n" +
                                 "sha256 = " + digest_hex(digest_of(b.data(), b.size())) + "\n");
}

std::vector<std::string> stems(const Collection& c) {
  std::vector<std::string> out;
  for (const CountedBallot& b : c.counted) {
    std::string p = b.path;
    p = p.substr(p.rfind('/') + 1);
    out.push_back(p.substr(0, p.size() - 4));
  }
  return out;
}

struct VoterCase {
  const char* what;
  std::vector<Cast> casts;
  std::vector<std::string> hand_uploads;  // files without a receipt
  std::vector<std::string> counted;       // stems, by path
  // Stems of the ballots that gave way to a later one of the same voter. A contested ballot that
  // does not count is not among them.
  std::vector<std::string> replaced;
  std::vector<std::string> contested;  // every ballot listed as contested
};

std::string remote(const char* a) { return std::string("remote = ") + a + "\n"; }

// The rows show what makes one voter. A shared vote key or SSH key does, whatever the handle and
// address. Without a key, handle and address go together: the same pair again is a re-vote, and
// one handle from two addresses is contested. Handles are compared in full, without regard to case
// or the blanks around them, so " JOE" with a no-break space after it is joe, and " " is no handle
// at all.
const VoterCase VOTER_CASES[] = {
    {"one handle from two addresses is contested, the latest counts",
     {{"a", "joe", remote("198.51.100.7"), "20:10:00"},
      {"b", "joe", remote("203.0.113.9"), "20:20:00"}},
     {},
     {"b"},
     {},
     {"a", "b"}},
    {"a hand upload beside a spool ballot of its handle is contested",
     {{"s", "Joe", remote("198.51.100.7"), "20:10:00"}},
     {"joe"},
     {"joe"},  // the hand upload's file is newer than the receipt's end
     {},
     {"joe", "s"}},
    {"one address twice is a re-vote: the later replaces",
     {{"a", "joe", remote("198.51.100.7"), "20:10:00"},
      {"b", " JOE\xC2\xA0", remote("198.51.100.7"), "20:20:00"}},
     {},
     {"b"},
     {"a"},
     {}},
    {"an SSH key under two handles is one voter",
     {{"a", "kim", "ssh_key = SHA256:abc\n" + remote("198.51.100.7"), "20:10:00"},
      {"b", "kimmy", "ssh_key = SHA256:abc\n" + remote("203.0.113.9"), "20:20:00"}},
     {},
     {"b"},
     {"a"},
     {}},
    {"no handle from two addresses: two voters, nothing to contest",
     {{"a", "", remote("198.51.100.7"), "20:10:00"},
      {"b", " ", remote("203.0.113.9"), "20:20:00"}},
     {},
     {"a", "b"},
     {},
     {}},
    {"handles alike in their first eight characters are two voters",
     {{"a", "DarkAngel1", remote("198.51.100.7"), "20:10:00"},
      {"b", "DarkAngel2", remote("198.51.100.7"), "20:20:00"}},
     {},
     {"a", "b"},
     {},
     {}},
    {"two vote keys under one handle are two voters, never contested",
     {{"a", "joe", "vote_key = " + std::string(64, 'a') + "\n", "20:10:00"},
      {"b", "joe", "vote_key = " + std::string(64, 'b') + "\n", "20:20:00"}},
     {},
     {"a", "b"},
     {},
     {}},
    {"one vote key twice is one voter: the later counts",
     {{"a", "joe", "vote_key = " + std::string(64, 'a') + "\n", "20:10:00"},
      {"b", "ann", "vote_key = " + std::string(64, 'a') + "\n" + remote("203.0.113.9"),
       "20:20:00"}},
     {},
     {"b"},
     {"a"},
     {}},
};

void PrintTo(const VoterCase& c, std::ostream* os) { *os << c.what; }

class WhoIsOneVoter : public ::testing::TestWithParam<VoterCase> {};

TEST_P(WhoIsOneVoter, CountsReplacesOrContests) {
  const VoterCase& c = GetParam();
  TempDir dir;
  for (const Cast& k : c.casts) cast(dir, k);
  // Hand uploads come later than every receipt's end.
  for (const std::string& h : c.hand_uploads)
    put_ballot(dir, h + ".DAT", {{cat("vga"), 0, h}}, 1784060103 + 365 * 86400);
  const Collection got = collect(dir);
  EXPECT_EQ(stems(got), c.counted);
  std::vector<std::string> replaced, contested;
  auto stem = [](const std::string& p) {
    const std::string n = p.substr(p.rfind('/') + 1);
    return n.substr(0, n.size() - 4);
  };
  for (const ReplacedBallot& r : got.replaced) replaced.push_back(stem(r.path));
  for (const ContestedBallot& x : got.contested) contested.push_back(stem(x.path));
  EXPECT_EQ(replaced, c.replaced);
  EXPECT_EQ(contested, c.contested);
  // Shows that the receipts themselves were accepted, so a ballot absent from counted was set
  // aside by the voter rules and not refused.
  EXPECT_TRUE(got.refused.empty());
}

INSTANTIATE_TEST_SUITE_P(Tally, WhoIsOneVoter, ::testing::ValuesIn(VOTER_CASES));

// Three ballots under joe from three addresses are contested. ann shares an address with the last
// of them and is not drawn in, since the handles differ. The mode changes only which of the three
// counts: c ended last, a ended first, and with NONE no joe counts. All three are listed as
// contested each time.
TEST(Collect, TheOrganiserDecidesWhichContestedBallotCounts) {
  TempDir dir;
  cast(dir, {"a", "joe", remote("198.51.100.7"), "20:10:00"});
  cast(dir, {"b", "joe", remote("203.0.113.9"), "20:20:00"});
  cast(dir, {"c", "joe", remote("192.0.2.1"), "20:30:00"});
  cast(dir, {"d", "ann", remote("192.0.2.1"), "20:30:00"});
  const struct {
    Contested mode;
    std::vector<std::string> counted;
  } cases[] = {
      {Contested::LATEST, {"c", "d"}}, {Contested::EARLIEST, {"a", "d"}}, {Contested::NONE, {"d"}}};
  for (const auto& k : cases) {
    CollectRules rules;
    rules.contested = k.mode;
    Collection got;
    collect_ballots({dir.path}, rules, &got);
    EXPECT_EQ(stems(got), k.counted);
    ASSERT_EQ(got.contested.size(), 3u);
    for (const ContestedBallot& x : got.contested) {
      EXPECT_EQ(x.handle, "joe");
      const std::string s = x.path.substr(x.path.rfind('/') + 1, 1);
      // The stems are single letters, so s is a whole stem. The flag must agree with the counted
      // list: with EARLIEST it is true for a and false for b and c.
      EXPECT_EQ(x.counted, std::find(k.counted.begin(), k.counted.end(), s) != k.counted.end());
    }
  }
}

// With the keys handed out, a ballot counts only with one of them, or
// from a voter an SSH key or a board authenticated.
TEST(Collect, WithVoteKeysOnlyBallotsWithAKeyInTheFileCount) {
  TempDir dir;
  const std::string handed = std::string(64, 'a');
  cast(dir, {"keyed", "joe", "vote_key = " + handed + "\n", "20:10:00"});
  // As long as the key handed out but not in the set, so the right form alone is not enough.
  cast(dir, {"forged", "ann", "vote_key = " + std::string(64, 'f') + "\n", "20:10:00"});
  cast(dir, {"keyless", "kim", remote("198.51.100.7"), "20:10:00"});
  // Neither this receipt nor the next has a vote key: the SSH key here, and the alias and node of
  // the board below, are accepted in its place.
  cast(dir, {"ssh", "lou", "ssh_key = SHA256:abc\n", "20:10:00"});
  cast(dir, {"board", "max", "alias = Max\nnode = 2\n", "20:10:00"});
  put_ballot(dir, "hand.DAT", {{cat("vga"), 0, "hand"}});
  // The rules hold only a pointer to the set, so it must live until collect_ballots has returned.
  const std::set<std::string> keys = {handed};
  CollectRules rules;
  rules.vote_keys = &keys;
  Collection got;
  collect_ballots({dir.path}, rules, &got);
  EXPECT_EQ(stems(got), (std::vector<std::string>{"board", "keyed", "ssh"}));
  std::vector<std::string> why;
  for (const RefusedFile& r : got.refused) why.push_back(r.reason);
  // In order of path: forged.DAT, hand.DAT, keyless.DAT. Each way of lacking a key has its own
  // reason, and the one for the hand upload names no receipt because there is none.
  EXPECT_EQ(why,
            (std::vector<std::string>{"receipt forged.txt: its vote key is not in the key file",
                                      "no vote key: a hand upload, without a receipt",
                                      "receipt keyless.txt: no vote key"}));
}

}  // namespace
