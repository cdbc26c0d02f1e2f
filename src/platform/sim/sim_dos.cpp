/*
 * Keeps a DOS file system in maps keyed by canonical path and answers DOS calls from them. The
 * set-up methods fill the maps; Open and CreateNew then check a name through Locate and give out a
 * handle, which the later calls look up. A handle holds the file's path, not a pointer, so two
 * handles on one file see each other's writes at once. Reads, writes and stamp changes ask Access
 * about the drive before they touch the file. A failure comes back as an error code in the
 * DosResult.
 */
#include "platform/sim/sim_dos.h"

#include <algorithm>
#include <utility>

namespace dovoze::sim {

using platform::DosResult;

namespace {

// Handles 0 to 4 are DOS's standard devices, so a program has 5 to 19, that is 15 files, open at
// once.
constexpr uint16_t kFirstHandle = 5;
constexpr uint16_t kLastHandle = 19;  // DOS's 20 handles per program

bool CanRead(uint8_t access) { return access == platform::kAccessRead || access == platform::kAccessReadWrite; }
bool CanWrite(uint8_t access) { return access == platform::kAccessWrite || access == platform::kAccessReadWrite; }

DosResult Error(uint16_t error) { return {error, 0}; }

}  // namespace

SimDos::SimDos(Hooks hooks) : hooks_(std::move(hooks)) { SetDrive(kCurrentDrive, DriveState::Ready); }

// ---- Set-up ----------------------------------------------------------------------------------

void SimDos::SetDrive(char letter, DriveState state) {
  // Clearing bit 20h makes an ASCII letter upper case: 'c' (63h) becomes 'C' (43h).
  DosPath root{static_cast<char>(letter & ~0x20), {}};
  // A second call only changes the state. Access reads it at each call, so files already open feel
  // the change too.
  drives_[root.drive] = state;
  directories_.insert(root.Canonical());
}

DosPath SimDos::SetUpPath(const std::string& path) {
  DosPath resolved = ResolvePath(path, current_).path;
  // Placing a file or directory on a drive names that drive.
  if (!drives_.contains(resolved.drive)) SetDrive(resolved.drive, DriveState::Ready);
  return resolved;
}

void SimDos::MakeDirectories(const DosPath& dir) {
  DosPath step{dir.drive, {}};
  // Every level is entered, since Locate looks up only the direct parent: for A\B\C that is A, A\B
  // and A\B\C. The root is SetDrive's part.
  for (const std::string& name : dir.names) {
    step.names.push_back(name);
    directories_.insert(step.Canonical());
  }
}

void SimDos::SetCurrentDirectory(char letter, const std::string& dir) {
  DosPath resolved = SetUpPath(dir);
  // The letter decides the drive, whichever one dir resolved to.
  resolved.drive = static_cast<char>(letter & ~0x20);
  MakeDirectories(resolved);
  current_[resolved.drive] = resolved;
}

void SimDos::MakeDirectory(const std::string& path) { MakeDirectories(SetUpPath(path)); }

void SimDos::MakeFile(const std::string& path, SimFile file) {
  DosPath resolved = SetUpPath(path);
  DosPath parent = resolved;
  // The root has no names and serves as its own parent.
  if (!parent.names.empty()) parent.names.pop_back();
  MakeDirectories(parent);
  files_[resolved.Canonical()] = std::move(file);
}

void SimDos::PutBytes(const std::string& path, uint32_t offset, const std::vector<uint8_t>& bytes) {
  std::string canonical = SetUpPath(path).Canonical();
  // Only a missing file is made, so repeated calls patch the same one. A gap before offset reads
  // as zeros: 2 bytes at offset 10 of a new file make it 12 bytes long.
  if (!files_.contains(canonical)) MakeFile(path, SimFile{});
  files_[canonical].Write(offset, bytes);
}

void SimDos::FaultRead(const std::string& path, uint32_t after) {
  // With after = 2 the first two reads succeed and each later one fails. The count belongs to the
  // path, so it runs on across handles and reopenings; a new FaultRead starts it again.
  read_faults_[ResolvePath(path, current_).path.Canonical()] = ReadFault{after, 0};
}

void SimDos::FaultSeek(const std::string& path, uint32_t position) {
  seek_faults_[ResolvePath(path, current_).path.Canonical()] = position;
}

void SimDos::FaultWrite(const std::string& path) {
  write_faults_.insert(ResolvePath(path, current_).path.Canonical());
}

void SimDos::FaultClose(const std::string& path) {
  close_faults_.insert(ResolvePath(path, current_).path.Canonical());
}

// ---- Critical errors and handles --------------------------------------------------------

// A drive that is not ready or write-protected raises a critical error; its handler decides
// whether the call fails or goes on as though the drive held nothing.
SimDos::Outcome SimDos::Access(char drive, bool writing) {
  // Throws for an unknown drive, so Locate looks the drive up first. A handle's drive has passed
  // that check, and no drive is ever removed.
  DriveState state = drives_.at(drive);
  uint8_t code;
  if (state == DriveState::NotReady) code = critical_error::kDriveNotReady;
  else if (state == DriveState::WriteProtected && writing) code = critical_error::kWriteProtected;
  else return Outcome::Go;
  return hooks_.critical_error_fails(code) ? Outcome::Failed : Outcome::Ignored;
}

SimDos::OpenFile* SimDos::Handle(uint16_t handle) {
  auto found = handles_.find(handle);
  // The pointer holds until this handle is erased; adding other handles to the map does not move
  // it.
  return found == handles_.end() ? nullptr : &found->second;
}

uint16_t SimDos::FreeHandle() const {
  uint16_t handle = kFirstHandle;
  while (handles_.contains(handle)) ++handle;
  // The lowest free number, so a closed handle is used again first. It may be above kLastHandle,
  // which the caller must test.
  return handle;
}

// ---- DOS calls ----------------------------------------------------------------------------

uint16_t SimDos::Locate(std::string_view path, bool writing, uint16_t ignored_error, PathResolution& resolved) {
  resolved = ResolvePath(path, current_);
  // The drive is judged before the path's own error, so a malformed path on a drive that is not
  // ready still raises the critical error.
  if (!drives_.contains(resolved.path.drive)) return dos_error::kInvalidDrive;
  switch (Access(resolved.path.drive, writing)) {
    case Outcome::Failed: return dos_error::kFailOnCriticalError;
    case Outcome::Ignored: return ignored_error;
    case Outcome::Go: break;
  }
  if (resolved.error) return resolved.error;
  DosPath parent = resolved.path;
  if (!parent.names.empty()) parent.names.pop_back();
  if (!directories_.contains(parent.Canonical())) return dos_error::kPathNotFound;
  return 0;
}

DosResult SimDos::Open(std::string_view path, uint8_t access) {
  // Noted before any check, so that attempts that fail are listed too.
  opens_.push_back(OpenRecord{std::string(path), access});
  PathResolution resolved;
  if (uint16_t error = Locate(path, false, dos_error::kFileNotFound, resolved)) return Error(error);
  std::string canonical = resolved.path.Canonical();
  if (directories_.contains(canonical)) return Error(dos_error::kAccessDenied);
  auto file = files_.find(canonical);
  if (file == files_.end()) return Error(dos_error::kFileNotFound);
  // Tested after the lookup: a missing file answers "file not found" even with an invalid access
  // code.
  if (access > platform::kAccessReadWrite) return Error(dos_error::kInvalidAccess);
  if (file->second.locked) return Error(dos_error::kAccessDenied);
  if (file->second.read_only && CanWrite(access)) return Error(dos_error::kAccessDenied);

  uint16_t handle = FreeHandle();
  if (handle > kLastHandle) return Error(dos_error::kTooManyOpenFiles);
  handles_[handle] = OpenFile{canonical, resolved.path.drive, access, 0, false};
  return {0, handle};
}

DosResult SimDos::Read(uint16_t handle, uint8_t* buffer, uint16_t count) {
  OpenFile* open = Handle(handle);
  if (!open) return Error(dos_error::kInvalidHandle);
  if (!CanRead(open->access)) return Error(dos_error::kAccessDenied);
  switch (Access(open->drive, false)) {
    case Outcome::Failed: return Error(dos_error::kFailOnCriticalError);
    // An ignored error reads as the end of the file: success with 0 bytes, the position unmoved.
    case Outcome::Ignored: return {0, 0};
    case Outcome::Go: break;
  }
  if (auto fault = read_faults_.find(open->path); fault != read_faults_.end()) {
    if (fault->second.reads >= fault->second.after) return Error(dos_error::kReadFault);
    ++fault->second.reads;
  }
  // Cut off at the file's end, so a short or empty result is no error. The position moves by the
  // bytes got, not by count.
  const std::vector<uint8_t> got = files_.at(open->path).Read(open->position, count);
  std::copy(got.begin(), got.end(), buffer);
  open->position += static_cast<uint32_t>(got.size());
  return {0, static_cast<uint32_t>(got.size())};
}

DosResult SimDos::Write(uint16_t handle, const uint8_t* buffer, uint16_t count) {
  OpenFile* open = Handle(handle);
  if (!open) return Error(dos_error::kInvalidHandle);
  if (!CanWrite(open->access)) return Error(dos_error::kAccessDenied);
  switch (Access(open->drive, true)) {
    case Outcome::Failed: return Error(dos_error::kFailOnCriticalError);
    // The caller is told that all went out, though nothing is stored, the position stays and the
    // close will not stamp the file.
    case Outcome::Ignored: return {0, count};
    case Outcome::Go: break;
  }
  // Success with 0 bytes written is how DOS reports a full disk.
  if (write_faults_.contains(open->path)) return {0, 0};
  SimFile& file = files_.at(open->path);
  // A file ends at 4 GiB - 1 at the most: what would lie beyond is not stored.
  const uint16_t fits = static_cast<uint16_t>(std::min<uint32_t>(count, UINT32_MAX - open->position));
  // Tests count, not fits: fits is also 0 for a real write at the very limit, which must not cut
  // the file. At position 4294967290 a write of 10 bytes has fits = 5.
  if (count == 0) {
    file.Resize(open->position);  // DOS: a write of nothing sets the file's end here
  } else if (fits > 0) {
    file.Write(open->position, std::span(buffer, fits));
    open->position += fits;
  }
  open->written = true;
  return {0, fits};
}

DosResult SimDos::Seek(uint16_t handle, int32_t offset, uint8_t origin) {
  OpenFile* open = Handle(handle);
  if (!open) return Error(dos_error::kInvalidHandle);
  int64_t base;
  switch (origin) {
    case platform::kSeekFromStart: base = 0; break;
    case platform::kSeekFromCurrent: base = open->position; break;
    case platform::kSeekFromEnd: base = files_.at(open->path).Size(); break;
    default: return Error(dos_error::kInvalidFunction);
  }
  // From the start CX:DX is a position, unsigned; from elsewhere a distance, either way.
  const int64_t distance = origin == platform::kSeekFromStart ? int64_t{static_cast<uint32_t>(offset)} : offset;
  // In 64 bits, so that a result out of range shows instead of wrapping: from position 10 a
  // distance of -20 gives -10 and an error. A failed seek leaves the position as it was.
  int64_t position = base + distance;
  if (position < 0 || position > UINT32_MAX) return Error(dos_error::kSeekError);
  if (auto fault = seek_faults_.find(open->path); fault != seek_faults_.end() && fault->second == position) {
    return Error(dos_error::kSeekError);
  }
  // May lie beyond the file's end. A read there gets nothing; a write fills the gap with zeros.
  open->position = static_cast<uint32_t>(position);
  return {0, open->position};
}

DosResult SimDos::Close(uint16_t handle) {
  OpenFile* open = Handle(handle);
  if (!open) return Error(dos_error::kInvalidHandle);
  // Copied because the erase destroys what open points to. The handle is free afterwards even when
  // the close reports a fault.
  OpenFile closing = *open;
  handles_.erase(handle);
  // A failed close leaves the directory entry as it was.
  if (close_faults_.contains(closing.path)) return Error(dos_error::kInvalidHandle);
  if (closing.written && !closing.keeps_stamp) files_.at(closing.path).stamp = hooks_.now();
  return {0, 0};
}

DosResult SimDos::CreateNew(std::string_view path, uint16_t like) {
  // Listed as a write, which keeps it out of SimPc::Probes.
  opens_.push_back(OpenRecord{std::string(path), platform::kAccessWrite});
  OpenFile* model = Handle(like);
  if (!model) return Error(dos_error::kInvalidHandle);
  PathResolution resolved;
  if (uint16_t error = Locate(path, true, dos_error::kAccessDenied, resolved)) return Error(error);
  std::string canonical = resolved.path.Canonical();
  if (directories_.contains(canonical) || files_.contains(canonical)) return Error(dos_error::kFileExists);
  uint16_t handle = FreeHandle();
  if (handle > kLastHandle) return Error(dos_error::kTooManyOpenFiles);
  SimFile file;
  file.stamp = files_.at(model->path).stamp;
  // Read-only does not hinder the copy's own handle, as Write asks only for the handle's access; a
  // later Open for writing is refused.
  file.read_only = files_.at(model->path).read_only;
  files_[canonical] = std::move(file);
  // The last true is keeps_stamp: without it the close after writing would replace the model's
  // stamp with the present time.
  handles_[handle] = OpenFile{canonical, resolved.path.drive, platform::kAccessWrite, 0, false, true};
  return {0, handle};
}

DosResult SimDos::GetStamp(uint16_t handle) {
  OpenFile* open = Handle(handle);
  if (!open) return Error(dos_error::kInvalidHandle);
  return {0, files_.at(open->path).stamp.Packed()};
}

DosResult SimDos::SetStamp(uint16_t handle, uint32_t stamp) {
  OpenFile* open = Handle(handle);
  if (!open) return Error(dos_error::kInvalidHandle);
  switch (Access(open->drive, true)) {
    case Outcome::Failed: return Error(dos_error::kFailOnCriticalError);
    case Outcome::Ignored: return {0, 0};
    case Outcome::Go: break;
  }
  files_.at(open->path).stamp = FileStamp::Unpack(stamp);
  // Otherwise the close would overwrite the stamp just set. A write after this sets the flag
  // again.
  open->written = false;
  return {0, 0};
}

// ---- Checks ----------------------------------------------------------------------------------

const SimFile* SimDos::File(const std::string& path) const {
  PathResolution resolved = ResolvePath(path, current_);
  auto found = files_.find(resolved.path.Canonical());
  // The pointer shows the live file, so later writes are seen through it.
  return resolved.error || found == files_.end() ? nullptr : &found->second;
}

std::string SimDos::FileName(std::string_view path) const {
  PathResolution resolved = ResolvePath(path, current_);
  const std::string canonical = resolved.path.Canonical();
  return resolved.error || !files_.contains(canonical) ? std::string() : canonical;
}

std::vector<std::string> SimDos::FilePaths() const {
  std::vector<std::string> paths;
  // In the map's order, sorted by canonical path.
  for (const auto& [path, file] : files_) paths.push_back(path);
  return paths;
}

}  // namespace dovoze::sim
