/*
 * Holds the usage text and the parsed form of the command line, which the parser fills and the
 * program then acts on. The show flag decides whether the path is read or written.
 */
#pragma once
// The command line of make_sample_vov.
#include <optional>
#include <string>
#include <vector>

#include "sample_image.h"

namespace dovoze::sample {

// The defaults are spelled out as text, so a change to kDefaultSize, kDefaultValues or
// DefaultBlockOffset has to be repeated here. The 600 bytes apply to sizes from 1024 up; smaller
// files get another place.
inline constexpr const char* kUsage =
    "usage: make_sample_vov OUT [--size BYTES] [--offset AT | --no-marker]\n"
    "           [--values B9 B10 B11 B12 B13 B14 B15 B16] [--marker-at AT ...]\n"
    "           [--stamp \"YYYY-MM-DD HH:MM:SS\"]\n"
    "       make_sample_vov --show FILE\n"
    "Writes a sample VOV.EXE of BYTES bytes (default 12288) with its 17-byte\n"
    "configuration block at byte AT (default 600 bytes before the end).\n"
    "--values sets the eight bytes after the marker in hexadecimal: touch current,\n"
    "low, high, ignore time, accept too high dates, process SFX-files, error-cycles\n"
    "low and high (default 01 00 00 00 01 00 05 00).\n"
    "--marker-at adds copies of the block at byte AT.\n"
    "--stamp sets the file's local date and time.\n"
    "--show prints the block that the installer would find, searching from the end,\n"
    "and its settings.\n"
    "BYTES and AT are decimal or 0x-prefixed hexadecimal.\n";

struct Options {
  bool show = false;
  std::string path;  // the file written, or the one shown
  SampleLayout layout;
  // Kept as typed; it is converted to a time when the file is made.
  std::optional<std::string> stamp;
};

// False with error set on a malformed command line.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

}  // namespace dovoze::sample
