#pragma once
// A copy of a file opened for patching, made before its first byte is written: a new file
// beside it with its bytes, and (as the create gives it) its attributes and the date and time
// it had when it was opened.
#include <cstdint>

#include "common/short_string.h"
#include "files/dos_file.h"
#include "files/patch_file.h"
#include "platform/pc.h"

namespace dovoze {

// The name of the copy: the file's own with this after it.
inline constexpr std::string_view kBackupEnding = ".orig";

// Copies the whole of source into a new file of that name; returns 0, or the error of the
// step that failed (kFileExists when the name is taken, kShortWrite for a full disk, kNoHeap).
// A copy left part written is not removed: its name then refuses the next copy.
uint16_t CopyToNewFile(platform::Pc& pc, DosFileLayer& io, PatchFile& source, const ShortString& name);

}  // namespace dovoze
