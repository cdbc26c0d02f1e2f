// make_sample_vov: writes a sample VOV.EXE with its configuration block, or shows a file's block.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "block_report.h"
#include "options.h"
#include "sample_image.h"

namespace {

using dovoze::sample::Options;

constexpr int kUsageError = 2;

// An empty file counts as success and leaves bytes empty, so the caller sees a failure just when
// the file can't be read.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing before the test flushes the buffer, so a disk that fills up on the last bytes makes
  // out false instead of going unnoticed in the destructor.
  out.close();
  return static_cast<bool>(out);
}

// "YYYY-MM-DD HH:MM:SS" in local time, as a directory listing shows it.
bool ParseStamp(const std::string& text, std::time_t& when) {
  std::tm fields{};
  // The trailing %c catches text after the seconds: "2024-05-01 10:00:00x" fills seven fields and
  // is refused, since exactly six are wanted.
  char rest = 0;
  int count = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &fields.tm_year, &fields.tm_mon,
                          &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &fields.tm_sec, &rest);
  if (count != 6) return false;
  fields.tm_year -= 1900;
  fields.tm_mon -= 1;
  // A negative value makes mktime decide whether daylight saving time applies on that date.
  fields.tm_isdst = -1;
  // The copy keeps what was typed, because mktime rewrites fields. For 2023-02-30 it returns March
  // 2, so month and day differ from the copy and the stamp is refused.
  std::tm asked = fields;
  when = std::mktime(&fields);
  // mktime moves out-of-range fields on; a real date comes back as it went in.
  return when != static_cast<std::time_t>(-1) && fields.tm_year == asked.tm_year &&
         fields.tm_mon == asked.tm_mon && fields.tm_mday == asked.tm_mday &&
         fields.tm_min == asked.tm_min && fields.tm_sec == asked.tm_sec;
}

bool SetStamp(const std::string& path, std::time_t when) {
  // Access and modification time both get the same whole second.
  timespec times[2] = {{when, 0}, {when, 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

int Show(const std::string& path) {
  std::vector<uint8_t> image;
  if (!ReadFile(path, image)) {
    std::fprintf(stderr, "make_sample_vov: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  std::string report;
  // The report is printed even when no usable block was found; the exit status alone tells the two
  // cases apart.
  bool usable = dovoze::sample::ReportBlock(image, report);
  std::fputs(report.c_str(), stdout);
  return usable ? 0 : 1;
}

int Make(const Options& options) {
  std::time_t when = 0;
  // The stamp is parsed before anything is written, so a malformed date leaves an existing output
  // file untouched.
  if (options.stamp && !ParseStamp(*options.stamp, when)) {
    std::fprintf(stderr, "make_sample_vov: --stamp: not a date and time: %s\n", options.stamp->c_str());
    return kUsageError;
  }
  std::string error;
  std::vector<uint8_t> image = dovoze::sample::BuildSample(options.layout, error);
  // The error text decides, not an empty image: --size 0 with --no-marker is a valid request for a
  // file of no bytes.
  if (!error.empty()) {
    std::fprintf(stderr, "make_sample_vov: %s\n", error.c_str());
    return kUsageError;
  }
  if (!WriteFile(options.path, image)) {
    std::fprintf(stderr, "make_sample_vov: cannot write %s: %s\n", options.path.c_str(), std::strerror(errno));
    return 1;
  }
  // Stamping has to follow the write, which would otherwise set the modification time to now.
  if (options.stamp && !SetStamp(options.path, when)) {
    std::fprintf(stderr, "make_sample_vov: cannot stamp %s: %s\n", options.path.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Help is recognised as the first argument only. Without arguments the same text goes to stderr
  // with status 2, while a request for help exits with 0.
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(dovoze::sample::kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? kUsageError : 0;
  }
  Options options;
  std::string error;
  if (!dovoze::sample::ParseOptions(args, options, error)) {
    std::fprintf(stderr, "make_sample_vov: %s\n%s", error.c_str(), dovoze::sample::kUsage);
    return kUsageError;
  }
  return options.show ? Show(options.path) : Make(options);
}
