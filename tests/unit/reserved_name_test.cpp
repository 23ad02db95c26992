// The device names Windows reserves, and how a ballot name avoids them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ballot/name.h"
#include "ballot/reserved_name.h"

namespace {

// The stem ends at the first dot, so lpt9.x.y counts as lpt9. COM and LPT need exactly one digit
// from 1 to 9, which leaves out COM0 and COM10, and CONIN$ and CONOUT$ need their dollar sign.
TEST(ReservedName, DeviceStemsInAnyCaseWithAnyExtension) {
  for (const char* name : {"CON", "con.DAT", "Prn.DAT", "aux.txt", "NUL", "nul.", "COM1.DAT",
                           "com9", "LPT1.DAT", "lpt9.x.y", "CONIN$", "conout$.DAT", "Conin$.DAT"}) {
    EXPECT_TRUE(is_reserved_name(name)) << name;
  }
  for (const char* name :
       {"CONS.DAT", "CO.DAT", "COM0.DAT", "COM10", "LPT.DAT", "xcon.DAT", "joe.DAT", "", ".con",
        "_con.DAT", "COM_.DAT", "CONOUT.DAT", "conin.DAT", "conout$x.DAT"}) {
    EXPECT_FALSE(is_reserved_name(name)) << name;
  }
}

TEST(ReservedName, AppendsAnUnderscoreToTheStemOnly) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"con.DAT", "con_.DAT"}, Case{"LPT9.DAT", "LPT9_.DAT"},
                        Case{"nul", "nul_"}, Case{"joe.DAT", "joe.DAT"},
                        Case{"COM10.DAT", "COM10.DAT"}, Case{"conout$.DAT", "conout$_.DAT"}}) {
    // The name is changed in place and may grow by one character, so the function gets a full-size
    // buffer.
    char name[NAME_SIZE] = {};
    std::strcpy(name, c.in);
    avoid_reserved_name(name);
    EXPECT_STREQ(name, c.out) << c.in;
  }
}

}  // namespace
