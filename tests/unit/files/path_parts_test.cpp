/*
 * Table tests hold DirectoryPart and EnsureDirSeparator to exact strings, each alone and then
 * chained to turn a program's path into that of VOV.EXE beside it. Inputs pass through
 * ShortString, which holds at most 255 characters.
 */
#include "files/path_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovoze {
namespace {

struct Case {
  // A std::string with an explicit length can carry a NUL in its middle.
  std::string path, expected;
};

// The cut falls at the last delimiter: a colon stays, a backslash goes unless it comes first or
// follows a colon.
TEST(DirectoryPart, Table) {
  const std::vector<Case> cases = {
      {"C:\\TOOLS\\DOVOZE.EXE", "C:\\TOOLS"},
      {"C:\\DOVOZE.EXE", "C:\\"},
      {"C:DOVOZE.EXE", "C:"},
      {"\\DOVOZE.EXE", "\\"},
      {"DOVOZE.EXE", ""},
      {"", ""},
      {"C:\\TOOLS\\", "C:\\TOOLS"},
      {"C:", "C:"},
      {"C:\\", "C:\\"},
      {"\\\\X", "\\"},                        // backslash after a backslash, not after a colon
      {"C:/TOOLS/DOVOZE.EXE", "C:"},          // the forward slash is no delimiter
      {"TOOLS/DOVOZE.EXE", ""},
      {"TOOLS\\DOVOZE.EXE", "TOOLS"},
      {std::string("AB\0CD", 5), std::string("AB\0", 3)},  // NUL is a delimiter, kept like a colon
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryPart(ShortString(c.path)).str(), c.expected) << c.path;
  }
}

TEST(EnsureDirSeparator, Table) {
  const std::vector<Case> cases = {
      {"", ""},
      {"C:", "C:"},
      {"C:\\", "C:\\"},
      {"C:\\TOOLS", "C:\\TOOLS\\"},
      {"C:\\DOS\\", "C:\\DOS\\"},
      {"C:/DOS/", "C:/DOS/\\"},
      {"TOOLS", "TOOLS\\"},
      {std::string(254, 'D'), std::string(254, 'D') + "\\"},
      {std::string(255, 'D'), std::string(255, 'D')},  // no room for the backslash
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EnsureDirSeparator(ShortString(c.path)).str(), c.expected) << c.path;
  }
}

// An empty part and a bare C: must gain no backslash, or DOVOZE.EXE would lead to \VOV.EXE in the
// root and C:DOVOZE.EXE to C:\VOV.EXE.
TEST(PathParts, TogetherMakeADirectoryPrefix) {
  const std::vector<Case> cases = {
      {"C:\\TOOLS\\DOVOZE.EXE", "C:\\TOOLS\\VOV.EXE"},
      {"C:\\DOVOZE.EXE", "C:\\VOV.EXE"},
      {"C:DOVOZE.EXE", "C:VOV.EXE"},
      {"DOVOZE.EXE", "VOV.EXE"},
  };
  for (const Case& c : cases) {
    ShortString path = EnsureDirSeparator(DirectoryPart(ShortString(c.path)));
    path.Append(std::string_view("VOV.EXE"));
    EXPECT_EQ(path.str(), c.expected) << c.path;
  }
}

}  // namespace
}  // namespace dovoze
