/*
 * Helpers that turn bytes, file times and screen contents into values a test can compare or print.
 * Times are broken down in the local zone, so the same-day and time-of-day checks compare local
 * calendar fields. The wait for quiet works through the session's own WaitFor.
 */
#include "e2e/dialogue_checks.h"

#include <sys/stat.h>

#include <cstdio>

namespace dovoze::e2e {

// Bytes are read as unsigned char, since a negative char would widen to FFFFFFxx. Each takes two
// digits, a space and the terminator.
std::string Hex(std::string_view bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02X ", c);
    text += pair;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

// Counts the bytes that do not continue a UTF-8 sequence, one cell per code point: C3 A9 counts as
// 1.
int CellCount(std::string_view utf8) {
  int cells = 0;
  for (unsigned char c : utf8) cells += (c & 0xC0) != 0x80;
  return cells;
}

// The text may have at most 80 cells, because the difference is cast to an unsigned length.
std::string Padded(std::string_view text) {
  return std::string(text) + std::string(static_cast<std::size_t>(80 - CellCount(text)), ' ');
}

::testing::AssertionResult CursorOnAFreshLine(const TerminalScreen& screen) {
  const CursorPosition cursor = screen.Cursor();
  bool below_all = cursor.column == 1;
  // The cursor's own row must be blank too.
  for (int row = cursor.row; row <= screen.Rows() && below_all; ++row) below_all = screen.Row(row) == std::string(static_cast<std::size_t>(screen.Columns()), ' ');
  if (below_all) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the cursor is at row " << cursor.row << " column " << cursor.column
                                       << ", not on a fresh line below the screen:\n"
                                       << screen.Dump();
}

std::tm LocalStamp(const std::filesystem::path& path) {
  struct stat info{};
  ::stat(path.c_str(), &info);
  std::tm local{};
  ::localtime_r(&info.st_mtime, &local);
  return local;
}

std::tm Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return local;
}

bool SameDay(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

bool SameTimeOfDay(const std::tm& a, const std::tm& b) {
  return a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

std::string Describe(const std::tm& time) {
  char text[80];
  // tm_year counts from 1900 and tm_mon from 0, so 120 and 4 print as 2020-05.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.tm_year + 1900, time.tm_mon + 1,
                time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
  return text;
}

void WaitForQuiet(PtySession& session, Milliseconds quiet) {
  using Clock = std::chrono::steady_clock;
  std::size_t seen = session.BytesReceived();
  Clock::time_point since = Clock::now();
  // The condition keeps state between calls: each new byte count restarts the quiet period.
  session.WaitFor([&] {
    if (session.BytesReceived() != seen) {
      seen = session.BytesReceived();
      since = Clock::now();
    }
    return Clock::now() - since >= quiet;
  });
}

}  // namespace dovoze::e2e
