#include "platform/host/host_dos.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "platform/host/host_dos_environment.h"
#include "platform/host/host_dos_errors.h"
#include "platform/host/host_dos_lookup.h"
#include "platform/host/host_dos_stamp.h"
#include "platform/host/read_ahead.h"

namespace dovoze::host {

using platform::DosResult;

struct HostDos::OpenFile {
  int fd = -1;
  uint8_t access = platform::kAccessRead;
  bool written = false;
  std::string path;               // the name it was opened by
  struct stat seen = {};          // as the open left it, or this run's own last change
  // The file pointer lives here, not in the kernel: reads and writes give their offsets, so that
  // a move costs no system call and a read served from the read-ahead block costs none either.
  uint64_t position = 0;
  ReadAhead ahead;
  timespec opened_mtime = {};     // as the open found it, for the seconds a stamp keeps
  std::optional<uint32_t> stamp;  // set by SetStamp, applied at the close
  timespec stamp_time = {};
};

namespace {

// A block patched in place must never be left half written: room for the whole write is made
// sure of before its first byte goes, so a full disk or the file-size limit stores nothing
// instead of what fits. Where the file system cannot reserve room, the write is simply tried.
bool RoomForWrite(int fd, uint64_t position, uint16_t count) {
  struct rlimit limit = {};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<unsigned long long>(position) + count > limit.rlim_cur) {
    return false;
  }
  if (fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(position), count) == 0) return true;
  return errno != ENOSPC && errno != EDQUOT;
}

constexpr uint16_t kFirstHandle = 5;  // 0 to 4 are DOS's standard devices
constexpr uint16_t kLastHandle = 19;  // DOS's 20 handles per program

// Open flags by DOS access code.
constexpr int kAccessFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};

std::string HostPath(std::string_view dos_path) {
  std::string path(dos_path);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// DOS's read-only attribute: the owner may not write. It binds whoever opens the file, root too,
// so it is checked here and not left to the kernel.
bool IsReadOnly(const struct stat& status) { return (status.st_mode & S_IWUSR) == 0; }

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A file opened for writing is held exclusively until its close, so that a second run cannot
// read the block before the first one writes it and then write the old one back. The lock is
// advisory: it binds whoever asks for it, as this program does. Where the file system keeps no
// locks the file is opened all the same.
uint16_t LockForWriting(int fd) {
  int result = 0;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0 || errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return 0;
  return errno == EWOULDBLOCK ? dos_error::kSharingViolation : DosErrorFor(errno);
}

// Why DOS would refuse the open: not a file, or a read-only one opened for writing.
uint16_t Refusal(const struct stat& status, uint8_t access) {
  if (!S_ISREG(status.st_mode)) return dos_error::kAccessDenied;
  if (access != platform::kAccessRead && IsReadOnly(status)) return dos_error::kAccessDenied;
  return 0;
}

std::string RefusalReason(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(status.st_mode)) return "not a regular file";
  return "read-only: its owner may not write it";
}

}  // namespace

HostDos::HostDos(std::function<uint8_t(uint8_t code)> raise_critical,
                 const std::vector<std::string>& environ_strings, const std::string& program_path)
    : raise_critical_(std::move(raise_critical)),
      environment_(BuildEnvironmentBlock(environ_strings, ProgramPathForDos(program_path))) {}

HostDos::~HostDos() {
  CloseAll();
  if (program_directory_ >= 0) ::close(program_directory_);
}

// DOS keeps at most 99 characters of a program's own path, and a program that finds its files
// beside itself finds nothing past that. A longer path is given through the program's directory,
// held open for the run, as /proc/self/fd/N/NAME: the same directory, in a few characters.
std::string HostDos::ProgramPathForDos(const std::string& program_path) {
  constexpr std::size_t kMostKept = 99;
  const std::size_t slash = program_path.rfind('/');
  if (program_path.size() <= kMostKept || slash == std::string::npos) return program_path;
  const std::string directory = slash == 0 ? "/" : program_path.substr(0, slash);
  const int fd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return program_path;
  std::string through = "/proc/self/fd/" + std::to_string(fd) + program_path.substr(slash);
  if (through.size() > kMostKept) {
    ::close(fd);
    return program_path;
  }
  program_directory_ = fd;
  return through;
}

// EINTR is retried. An I/O error of the device goes to the critical-error handler as a general
// failure and is retried when it answers Retry and a retry is sound; any other answer fails the
// call, as "fail" does from DOS 3.0 on: the host cannot pretend that a transfer happened.
template <class Call>
HostDos::Outcome HostDos::Run(Call call, bool may_retry) {
  for (;;) {
    long long result = call();
    if (result >= 0) return {result};
    int posix_error = errno;
    if (posix_error == EINTR) continue;
    failure_reason_ = std::strerror(posix_error);
    if (posix_error != EIO) return {-1, DosErrorFor(posix_error), posix_error};
    uint8_t answer = raise_critical_ ? raise_critical_(kCriticalGeneralFailure)
                                     : static_cast<uint8_t>(platform::CriticalAction::Fail);
    if (!may_retry || answer != static_cast<uint8_t>(platform::CriticalAction::Retry)) {
      return {-1, dos_error::kFailOnCriticalError, EIO};
    }
  }
}

HostDos::OpenFile* HostDos::Find(uint16_t handle) {
  auto it = files_.find(handle);
  return it == files_.end() ? nullptr : it->second.get();
}

// The same device and inode under the name, and the same size, modification and change times:
// a copy over the file, a rename or removal, a truncation or another run's write all show here.
uint16_t HostDos::ChangedSinceSeen(const OpenFile& file) {
  struct stat held = {};
  if (fstat(file.fd, &held) != 0) return DosErrorFor(errno);
  struct stat named = {};
  if (stat(file.path.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
    return dos_error::kInvalidDiskChange;
  }
  const struct stat& seen = file.seen;
  if (held.st_dev != seen.st_dev || held.st_ino != seen.st_ino || held.st_size != seen.st_size ||
      !SameTime(held.st_mtim, seen.st_mtim) || !SameTime(held.st_ctim, seen.st_ctim)) {
    return dos_error::kInvalidDiskChange;
  }
  return 0;
}

void HostDos::NoteOwnChange(OpenFile& file) {
  struct stat now = {};
  if (fstat(file.fd, &now) == 0) file.seen = now;
}

uint16_t HostDos::Failed(uint16_t error, std::string reason) {
  failure_reason_ = std::move(reason);
  return error;
}

std::string HostDos::TakeFailureReason() { return std::exchange(failure_reason_, std::string()); }

std::string HostDos::NativePath(std::string_view dos_path) { return HostPath(dos_path); }

std::vector<std::string> HostDos::NativeNames(std::string_view dos_path) {
  const Located found = Locate(HostPath(dos_path));
  if (found.error != 0) return {};
  std::vector<std::string> names = {found.path};
  for (std::string& other : Spellings(found.path)) {
    if (other != found.path) names.push_back(std::move(other));
  }
  return names;
}

uint16_t HostDos::FreeHandle() const {
  for (uint16_t handle = kFirstHandle; handle <= kLastHandle; ++handle) {
    if (!files_.contains(handle)) return handle;
  }
  return 0;
}

platform::DosVersionNumber HostDos::DosVersion() { return {5, 0}; }

DosResult HostDos::Open(std::string_view dos_path, uint8_t access) {
  uint8_t mode = access & 0x07;  // the sharing and inheritance bits mean nothing here
  if (mode > platform::kAccessReadWrite) return {dos_error::kInvalidAccess};
  uint16_t handle = FreeHandle();
  if (handle == 0) return {dos_error::kTooManyOpenFiles};

  // Looked at before it is opened, so that a device or a FIFO is never opened at all.
  Located found;
  Outcome located = Run(
      [&]() -> long long {
        found = Locate(HostPath(dos_path));
        errno = found.error;
        return found.error ? -1 : 0;
      },
      true);
  if (located.error) return {located.error};
  if (uint16_t refused = Refusal(found.status, mode)) return {Failed(refused, RefusalReason(found.status))};

  // Non-blocking, so that a FIFO put in the file's place meanwhile cannot hang the open.
  Outcome opened = Run(
      [&] {
        return static_cast<long long>(
            ::open(found.path.c_str(), kAccessFlags[mode] | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
      },
      true);
  if (opened.error) return {opened.error};
  int fd = static_cast<int>(opened.value);

  uint16_t refused = mode == platform::kAccessRead ? 0 : LockForWriting(fd);
  if (refused) Failed(refused, refused == dos_error::kSharingViolation ? "another run holds it open for writing"
                                                                       : std::strerror(errno));
  struct stat status = {};
  if (!refused && fstat(fd, &status) != 0) refused = Failed(DosErrorFor(errno), std::strerror(errno));
  if (!refused && (refused = Refusal(status, mode)) != 0) Failed(refused, RefusalReason(status));
  if (refused) {
    ::close(fd);
    return {refused};
  }
  fcntl(fd, F_SETFL, 0);  // blocking again: no other status flag was asked for

  auto file = std::make_unique<OpenFile>();
  file->fd = fd;
  file->access = mode;
  file->path = found.path;
  file->seen = status;
  file->opened_mtime = status.st_mtim;
  file->ahead.CheckFile(status);
  files_[handle] = std::move(file);
  return {0, handle};
}

DosResult HostDos::Read(uint16_t handle, uint8_t* buffer, uint16_t count) {
  OpenFile* file = Find(handle);
  if (!file) return {dos_error::kInvalidHandle};
  if (file->access == platform::kAccessWrite) return {dos_error::kAccessDenied};
  const int fd = file->fd;
  ReadAhead::Got got = file->ahead.Read(
      file->position, buffer, count, [&](uint8_t* into, std::size_t size, uint64_t offset) {
        Outcome read = Run(
            [&] { return static_cast<long long>(::pread(fd, into, size, static_cast<off_t>(offset))); },
            true);
        return read.error ? ReadAhead::Got{0, read.error}
                          : ReadAhead::Got{static_cast<uint32_t>(read.value), 0};
      });
  // The bytes that came are reported; the next read meets the error.
  if (got.error) return {got.error};
  file->position += got.count;
  return {0, got.count};
}

DosResult HostDos::Write(uint16_t handle, const uint8_t* buffer, uint16_t count) {
  OpenFile* file = Find(handle);
  if (!file) return {dos_error::kInvalidHandle};
  if (file->access == platform::kAccessRead) return {dos_error::kAccessDenied};
  if (uint16_t changed = ChangedSinceSeen(*file)) {
    return {Failed(changed, "it was changed or replaced since it was read; nothing was written")};
  }
  // Every handle's block: another handle may hold bytes of the same file.
  for (auto& entry : files_) entry.second->ahead.Forget();

  if (count == 0) {  // DOS's way to set the file's length: it ends at the file pointer
    Outcome cut = Run(
        [&] { return static_cast<long long>(ftruncate(file->fd, static_cast<off_t>(file->position))); },
        true);
    if (cut.error) return {cut.error};
    file->written = true;
    NoteOwnChange(*file);
    return {0, 0};
  }

  DosResult result = WriteWhole(*file, buffer, count);
  if (result.value > 0) file->written = true;
  if (result.value < count) KeepStamp(*file);
  file->position += result.value;
  NoteOwnChange(*file);
  return result;
}

// A block patched in place is stored whole or not at all. Where the room check cannot tell (a
// file system that reserves nothing ahead), what a short write stored is put back from the bytes
// that were there, and the file ends where it ended.
DosResult HostDos::WriteWhole(OpenFile& file, const uint8_t* buffer, uint16_t count) {
  const off_t at = static_cast<off_t>(file.position);
  std::vector<uint8_t> before;
  if (file.access == platform::kAccessReadWrite) {
    before.resize(count);
    Outcome got = Run([&] { return static_cast<long long>(::pread(file.fd, before.data(), count, at)); }, true);
    if (got.error) return {got.error};
    before.resize(static_cast<std::size_t>(got.value));
  }

  if (!RoomForWrite(file.fd, file.position, count)) {
    Failed(0, std::strerror(ENOSPC));
    return {0, 0};
  }
  uint32_t total = 0;
  Outcome failure;
  while (total < count) {
    Outcome put = Run(
        [&] {
          return static_cast<long long>(
              ::pwrite(file.fd, buffer + total, count - total, at + static_cast<off_t>(total)));
        },
        true);
    if (put.error) {
      failure = put;
      break;
    }
    if (put.value == 0) break;
    total += static_cast<uint32_t>(put.value);
  }
  if (total == count) return {0, total};
  if (total > 0 && !PutBack(file, at, before, total)) return {0, total};  // what is there, told
  // A full disk stores nothing and reports no error, as on DOS; any other failure is its own.
  if (failure.error && !MeansDiskFull(failure.posix_error)) return {failure.error};
  return {0, 0};
}

bool HostDos::PutBack(OpenFile& file, off_t at, const std::vector<uint8_t>& before, uint32_t stored) {
  if (file.access != platform::kAccessReadWrite) return false;
  const std::size_t over = std::min<std::size_t>(before.size(), stored);
  std::size_t done = 0;
  while (done < over) {
    Outcome put = Run(
        [&] {
          return static_cast<long long>(
              ::pwrite(file.fd, before.data() + done, over - done, at + static_cast<off_t>(done)));
        },
        true);
    if (put.error || put.value == 0) return false;
    done += static_cast<std::size_t>(put.value);
  }
  const off_t end = at + static_cast<off_t>(stored);
  return end <= file.seen.st_size || ftruncate(file.fd, file.seen.st_size) == 0;
}

// The room check's reservation and a write put back mark the file modified on most file systems
// though no byte changed: a file left unwritten keeps the modification time it had.
void HostDos::KeepStamp(OpenFile& file) {
  struct stat now = {};
  if (fstat(file.fd, &now) != 0 || SameTime(now.st_mtim, file.seen.st_mtim)) return;
  const timespec times[2] = {{0, UTIME_OMIT}, file.seen.st_mtim};
  futimens(file.fd, times);
}

DosResult HostDos::Seek(uint16_t handle, int32_t offset, uint8_t origin) {
  OpenFile* file = Find(handle);
  if (!file) return {dos_error::kInvalidHandle};
  if (origin > platform::kSeekFromEnd) return {dos_error::kInvalidFunction};

  long long base = 0;
  if (origin == platform::kSeekFromCurrent) {
    base = static_cast<long long>(file->position);
  } else if (origin == platform::kSeekFromEnd) {
    struct stat status = {};
    if (fstat(file->fd, &status) != 0) return {DosErrorFor(errno)};
    file->ahead.CheckFile(status);
    base = status.st_size;
  }
  // DOS positions are 32 bits; one before the start of the file is refused rather than wrapped.
  long long target = base + offset;
  if (target < 0 || target > std::numeric_limits<uint32_t>::max()) return {dos_error::kSeekError};
  file->position = static_cast<uint64_t>(target);
  return {0, static_cast<uint32_t>(target)};
}

DosResult HostDos::Close(uint16_t handle) {
  auto it = files_.find(handle);
  if (it == files_.end()) return {dos_error::kInvalidHandle};
  std::unique_ptr<OpenFile> file = std::move(it->second);
  files_.erase(it);

  if (file->stamp) {
    // After the last write, so that it sticks. DOS reports no failure to set a stamp.
    const timespec times[2] = {{0, UTIME_OMIT}, file->stamp_time};
    futimens(file->fd, times);
  }
  uint16_t error = 0;
  if (file->written || file->stamp) {
    // A DOS close commits the file. An fsync retried after an I/O error can succeed without the
    // lost data, so that failure is never retried.
    error = Run([&] { return static_cast<long long>(fsync(file->fd)); }, false).error;
  }
  // close(2) releases the descriptor even when it is interrupted: EINTR is no failure here.
  Outcome closed = Run(
      [&] {
        int result = ::close(file->fd);
        return result == -1 && errno == EINTR ? 0LL : static_cast<long long>(result);
      },
      false);
  if (!error) error = closed.error;
  return {error};
}

// As DOS's create-new: never over an existing name, nor through a symbolic link. The mode is the
// model's own, whatever the umask, as a copy that keeps it needs.
DosResult HostDos::CreateNew(std::string_view dos_path, uint16_t like) {
  OpenFile* model = Find(like);
  if (!model) return {dos_error::kInvalidHandle};
  uint16_t handle = FreeHandle();
  if (handle == 0) return {dos_error::kTooManyOpenFiles};
  struct stat model_status = {};
  if (fstat(model->fd, &model_status) != 0) return {Failed(DosErrorFor(errno), std::strerror(errno))};
  const std::string path = HostPath(dos_path);
  Outcome created = Run(
      [&] {
        return static_cast<long long>(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
      },
      true);
  if (created.posix_error == EEXIST) return {dos_error::kFileExists};
  if (created.error) return {created.error};
  const int fd = static_cast<int>(created.value);
  struct stat status = {};
  if (fchmod(fd, model_status.st_mode & 07777) != 0 || fstat(fd, &status) != 0) {
    const int e = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return {Failed(DosErrorFor(e), std::strerror(e))};
  }
  auto file = std::make_unique<OpenFile>();
  file->fd = fd;
  file->access = platform::kAccessWrite;
  file->path = path;
  file->seen = status;
  // A stamp set from the model's keeps the model's seconds and their fraction.
  file->opened_mtime = model->opened_mtime;
  files_[handle] = std::move(file);
  return {0, handle};
}

DosResult HostDos::GetStamp(uint16_t handle) {
  OpenFile* file = Find(handle);
  if (!file) return {dos_error::kInvalidHandle};
  if (file->stamp) return {0, *file->stamp};  // set, to be applied at the close
  // As DOS, from what the open found, until the file is written.
  if (!file->written) return {0, PackStamp(file->opened_mtime)};
  struct stat status = {};
  if (fstat(file->fd, &status) != 0) return {DosErrorFor(errno)};
  file->ahead.CheckFile(status);
  return {0, PackStamp(status.st_mtim)};
}

DosResult HostDos::SetStamp(uint16_t handle, uint32_t stamp) {
  OpenFile* file = Find(handle);
  if (!file) return {dos_error::kInvalidHandle};
  std::optional<timespec> time = StampTime(stamp, file->opened_mtime);
  if (!time) return {dos_error::kInvalidData};  // a date or time that does not exist
  file->stamp = stamp;
  file->stamp_time = *time;
  return {};
}

platform::DosDate HostDos::Today() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return {static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint8_t>(local.tm_mon + 1),
          static_cast<uint8_t>(local.tm_mday)};
}

std::span<const uint8_t> HostDos::EnvironmentBlock() { return environment_; }

void* HostDos::Allocate(std::size_t size) { return new (std::nothrow) uint8_t[size]; }

void HostDos::Release(void* block, std::size_t /*size*/) { delete[] static_cast<uint8_t*>(block); }

void HostDos::CloseAll() {
  while (!files_.empty()) Close(files_.begin()->first);
}

bool HostDos::WritePending() const {
  return std::any_of(files_.begin(), files_.end(),
                     [](const auto& entry) { return entry.second->written; });
}

}  // namespace dovoze::host
