#pragma once
// Where the installer would find the configuration block in a file, and its settings in words.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dovoze::sample {

// Every position at which the marker starts, lowest first.
std::vector<uint32_t> MarkerPositions(const std::vector<uint8_t>& image);

// The match the installer's backward search reports: the lowest one within the 4096-byte
// chunk nearest the end that holds any, each chunk reaching 9 bytes into the one after it.
std::optional<uint32_t> MarkerFoundFromEnd(const std::vector<uint8_t>& image);

// The settings of the eight bytes after the marker, one a line (without the last line end):
// "touch: current\nignore time: no\naccept too high dates: yes\nprocess SFX-files: no\n
// error-cycles: 5".
std::string SettingsInWords(const uint8_t* values);

// "01 00 00 00 01 00 05 00"
std::string HexBytes(const uint8_t* bytes, std::size_t count);

// The whole report of --show; false when the file holds no usable block.
bool ReportBlock(const std::vector<uint8_t>& image, std::string& report);

}  // namespace dovoze::sample
