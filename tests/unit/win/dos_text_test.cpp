// DOS names and environment strings between code pages and Windows' UTF-16.
#include "platform/win/dos_text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/win/win_environment.h"

namespace dovoze::win {
namespace {

constexpr unsigned kCodePage850 = 850;

// The bytes 0x8E, 0x99 and 0x9A must become Ä, Ö and Ü, not the control characters of the same
// numbers, and the way back must give the same bytes.
TEST(DosText, CodePage437GoesBothWaysThroughItsGlyphs) {
  const std::string dos = "C:\\\x8E\x99\x9A\\vov.exe";  // ÄÖÜ
  std::optional<std::wstring> wide = WideOfDos(dos, kCodePage437);
  ASSERT_TRUE(wide);
  EXPECT_EQ(*wide, L"C:\\\u00C4\u00D6\u00DC\\vov.exe");
  EXPECT_EQ(DosOfWide(*wide, kCodePage437), dos);
}

TEST(DosText, ACharacterThatTheCodePageLacksHasNoDosForm) {
  EXPECT_FALSE(DosOfWide(L"C:\\\u20AC\\VOV.EXE", kCodePage437));  // the euro sign
  EXPECT_FALSE(DosOfWide(L"\u00D8", kCodePage437));                 // Ø: in 850, not in 437
}

TEST(DosText, AnotherCodePageGoesThroughTheSystemsTables) {
  // The byte 0x9D is read under both code pages, as Ø in 850 and as ¥ in 437, so a conversion that
  // ignored its code page argument would fail here.
  EXPECT_EQ(DosOfWide(L"C:\\\u00D8", kCodePage850), std::string("C:\\\x9D"));
  EXPECT_EQ(WideOfDos("C:\\\x9D", kCodePage850), std::wstring(L"C:\\\u00D8"));
  EXPECT_EQ(WideOfDos("\x9D", kCodePage437), std::wstring(L"\u00A5"));  // ¥ in 437
}

// DosOfWide gives no value at all for such text; DosStringOf puts '?' for the one character and
// converts the rest, so the entry after the semicolon still ends in 0x8E.
TEST(DosText, AnEnvironmentStringKeepsItsPlaceForACharacterTheCodePageLacks) {
  // '?' names no file, so a PATH entry holding it gives no candidate.
  EXPECT_EQ(DosStringOf(L"PATH=C:\\\u20AC;C:\\\u00C4", kCodePage437), "PATH=C:\\?;C:\\\x8E");
}

TEST(DosText, TheEnvironmentLeavesOutTheHiddenStringsOfWindows) {
  // Windows keeps the current directory of each drive in variables whose names start with '=', and
  // DOS programs know no such strings.
  ASSERT_TRUE(SetEnvironmentVariableW(L"=Q:", L"Q:\\HIDDEN"));
  ASSERT_TRUE(SetEnvironmentVariableW(L"DOVOZE_WIN_TEST", L"\u00C4"));
  std::vector<std::string> strings = DosEnvironmentStrings(kCodePage437);
  EXPECT_NE(std::find(strings.begin(), strings.end(), "DOVOZE_WIN_TEST=\x8E"), strings.end());
  for (const std::string& text : strings) EXPECT_NE(text.front(), '=') << text;
  SetEnvironmentVariableW(L"=Q:", nullptr);
  SetEnvironmentVariableW(L"DOVOZE_WIN_TEST", nullptr);
}

}  // namespace
}  // namespace dovoze::win
