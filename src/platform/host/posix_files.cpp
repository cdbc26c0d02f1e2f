#include "platform/host/posix_files.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/host/backward_prefetch.h"
#include "platform/host/host_dos_errors.h"
#include "platform/host/host_dos_lookup.h"
#include "platform/host/host_dos_stamp.h"
#include "platform/host/mapped_reads.h"
#include "platform/pc.h"

namespace dovoze::host {

using platform::FileFault;
using platform::FileState;
using platform::FileTime;
using platform::Transfer;

namespace {

constexpr long kNanoseconds = 1000000000;
// Far more than the blocks and the metadata a write of a few bytes can take.
constexpr uint64_t kAmpleRoom = 16 << 20;

FileTime TimeOf(const timespec& time) { return static_cast<FileTime>(time.tv_sec) * kNanoseconds + time.tv_nsec; }

timespec TimespecOf(FileTime time) {
  FileTime seconds = time / kNanoseconds;
  FileTime rest = time % kNanoseconds;
  if (rest < 0) {
    rest += kNanoseconds;
    --seconds;
  }
  return {static_cast<time_t>(seconds), static_cast<long>(rest)};
}

// An I/O error of the device is a critical error, put to the critical-error handler first.
FileFault FaultOf(int posix_error) {
  FileFault fault = posix_error == EIO
                        ? FileFault{dos_error::kFailOnCriticalError, kCriticalGeneralFailure}
                        : FileFault{DosErrorFor(posix_error), std::nullopt, MeansDiskFull(posix_error)};
  fault.system_error = posix_error;
  return fault;
}

FileFault FaultOfErrno() { return FaultOf(errno); }

FileState StateOf(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
          static_cast<uint64_t>(status.st_size), TimeOf(status.st_mtim), TimeOf(status.st_ctim)};
}

// Calls a system call again while a signal interrupts it.
template <class Call>
long long Retried(Call call) {
  long long result = 0;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

// DOS's read-only attribute: the owner may not write. It binds whoever opens the file, root too,
// so it is checked here and not left to the kernel.
bool IsReadOnly(const struct stat& status) { return (status.st_mode & S_IWUSR) == 0; }

// Why DOS would refuse the open: not a file, or a read-only one opened for writing.
FileFault Refusal(const struct stat& status, uint8_t mode) {
  if (S_ISDIR(status.st_mode)) return FaultOf(EISDIR);
  if (!S_ISREG(status.st_mode)) return FileFault{dos_error::kAccessDenied}.Because("not a regular file");
  if (mode != platform::kAccessRead && IsReadOnly(status)) {
    return FileFault{dos_error::kAccessDenied}.Because("read-only: its owner may not write it");
  }
  return {};
}

// A file opened for writing is held exclusively until its close, so that a second run cannot
// read the block before the first one writes it and then write the old one back. The lock is
// advisory: it binds whoever asks for it, as this program does. Where the file system keeps no
// locks the file is opened all the same.
FileFault LockForWriting(int fd) {
  if (Retried([&] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0) return {};
  if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return {};
  if (errno == EWOULDBLOCK) {
    return FileFault{dos_error::kSharingViolation}.Because("another run holds it open for writing");
  }
  return FaultOfErrno();
}

// Setting a file's times to a given moment takes its owner, or the right to act as any owner.
bool MayActAsAnyOwner() {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_FOWNER / 32].effective & (1u << (CAP_FOWNER % 32))) != 0;
}

class PosixFile : public platform::HostFile {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override {
    prefetch_.Stop();
    mapped_.Drop();
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

  Transfer ReadAt(uint64_t offset, uint8_t* into, std::size_t size) override {
    long long got = Retried([&] { return prefetch_.Read(fd_, offset, into, size); });
    if (got < 0) return {0, FaultOfErrno()};
    return {static_cast<std::size_t>(got), {}};
  }

  bool CopyCached(uint64_t offset, uint8_t* into, std::size_t count) override {
    return mapped_.Copy(fd_, offset, into, count);
  }

  Transfer WriteAt(uint64_t offset, const uint8_t* from, std::size_t size) override {
    long long put = Retried([&] { return ::pwrite(fd_, from, size, static_cast<off_t>(offset)); });
    if (put < 0) return {0, FaultOfErrno()};
    return {static_cast<std::size_t>(put), {}};
  }

  FileFault State(FileState& state) override {
    struct stat status = {};
    if (fstat(fd_, &status) != 0) return FaultOfErrno();
    state = StateOf(status);
    return {};
  }

  FileFault NamedState(FileState& state) override {
    struct stat status = {};
    if (stat(path_.c_str(), &status) != 0) return FaultOfErrno();
    state = StateOf(status);
    return {};
  }

  FileFault Truncate(uint64_t length) override {
    mapped_.Drop();
    if (Retried([&] { return ftruncate(fd_, static_cast<off_t>(length)); }) != 0) return FaultOfErrno();
    return {};
  }

  FileFault SetModified(FileTime time) override {
    const timespec times[2] = {{0, UTIME_OMIT}, TimespecOf(time)};
    if (futimens(fd_, times) != 0) return FaultOfErrno();
    return {};
  }

  const char* WhyNoStamp() override {
    struct stat status = {};
    if (fstat(fd_, &status) != 0) return "its owner cannot be read";
    if (status.st_uid == geteuid() || MayActAsAnyOwner()) return nullptr;
    return "not its owner (only the owner may set a file's time)";
  }

  // A write over bytes the file has needs no new room and gets no reservation: fallocate(2)
  // marks the file modified on ext4 even where it allocates nothing, so it is only asked for a
  // hole or past the end, and the time it moves is put back at once.
  bool RoomFor(uint64_t offset, std::size_t count) override {
    const uint64_t end = offset + count;
    struct rlimit limit = {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && end > limit.rlim_cur) {
      return false;
    }
    struct stat before = {};
    if (fstat(fd_, &before) != 0) return true;  // the write itself tells
    const off_t hole = lseek(fd_, static_cast<off_t>(offset), SEEK_HOLE);
    if (end <= static_cast<uint64_t>(before.st_size) && hole >= 0 && static_cast<uint64_t>(hole) >= end) {
      return true;
    }
    // A reservation moves the file's time on some file systems, and a run killed before that
    // is put back would lose its stamp: reserve only where room may really be short. A write
    // that still comes up short is undone by the guard.
    if (struct statvfs disk = {}; fstatvfs(fd_, &disk) == 0 &&
                                  static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize >= count + kAmpleRoom) {
      return true;
    }
    const bool room = fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(count)) == 0 ||
                      (errno != ENOSPC && errno != EDQUOT);
    struct stat after = {};
    if (fstat(fd_, &after) == 0 && TimeOf(after.st_mtim) != TimeOf(before.st_mtim)) {
      SetModified(TimeOf(before.st_mtim));
    }
    return room;
  }

  // An fsync retried after an I/O error can succeed without the lost data: never retried.
  FileFault Flush() override {
    if (Retried([&] { return fsync(fd_); }) != 0) return FaultOfErrno();
    return {};
  }

  // close(2) releases the descriptor even when it is interrupted: EINTR is no failure here.
  FileFault Close() override {
    prefetch_.Stop();
    mapped_.Drop();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return FaultOfErrno();
    return {};
  }

 private:
  int fd_;
  const std::string path_;
  BackwardPrefetch prefetch_;
  MappedReads mapped_;
};

// For writing, readable too where the file lets itself be read: the guard reads what it writes over.
int OpenFlagsFor(uint8_t mode) { return mode == platform::kAccessRead ? O_RDONLY : O_RDWR; }

}  // namespace

std::string HostPath(std::string_view dos_path) {
  std::string path(dos_path);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::unique_ptr<platform::HostFile> PosixFiles::Open(std::string_view dos_path, uint8_t mode,
                                                     uint8_t /*sharing*/, FileFault& fault) {
  // Looked at before it is opened, so that a device or a FIFO is never opened at all.
  Located found = Locate(HostPath(dos_path));
  if (found.error) {
    fault = FaultOf(found.error);
    return nullptr;
  }
  if (FileFault refused = Refusal(found.status, mode)) {
    fault = refused;
    return nullptr;
  }
  // Non-blocking, so that a FIFO put in the file's place meanwhile cannot hang the open.
  constexpr int kAlways = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  long long fd = Retried([&] { return ::open(found.path.c_str(), OpenFlagsFor(mode) | kAlways); });
  if (fd < 0 && errno == EACCES && mode == platform::kAccessWrite) {
    fd = Retried([&] { return ::open(found.path.c_str(), O_WRONLY | kAlways); });
  }
  if (fd < 0) {
    fault = FaultOfErrno();
    return nullptr;
  }
  auto file = std::make_unique<PosixFile>(static_cast<int>(fd), found.path);
  FileFault refused = mode == platform::kAccessRead ? FileFault{} : LockForWriting(static_cast<int>(fd));
  struct stat status = {};
  if (!refused) refused = fstat(static_cast<int>(fd), &status) == 0 ? Refusal(status, mode) : FaultOfErrno();
  if (refused) {
    fault = refused;
    return nullptr;
  }
  fcntl(static_cast<int>(fd), F_SETFL, 0);  // blocking again: no other status flag was asked for
  return file;
}

// As DOS's create-new: never over an existing name, nor through a symbolic link. The mode is the
// model's own, whatever the umask, as a copy that keeps it needs.
std::unique_ptr<platform::HostFile> PosixFiles::CreateLike(std::string_view dos_path, platform::HostFile& model,
                                                           FileFault& fault) {
  struct stat model_status = {};
  if (fstat(static_cast<PosixFile&>(model).fd(), &model_status) != 0) {
    fault = FaultOfErrno();
    return nullptr;
  }
  const std::string path = HostPath(dos_path);
  constexpr int kNew = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  const long long fd = Retried([&] { return ::open(path.c_str(), kNew, 0600); });
  if (fd < 0) {
    fault = errno == EEXIST ? FileFault{dos_error::kFileExists}.Because("exists already; nothing was changed")
                            : FaultOfErrno();
    return nullptr;
  }
  auto file = std::make_unique<PosixFile>(static_cast<int>(fd), path);
  if (fchmod(static_cast<int>(fd), model_status.st_mode & 07777) != 0) {
    fault = FaultOfErrno();
    ::unlink(path.c_str());
    return nullptr;
  }
  if (FileFault held = LockForWriting(static_cast<int>(fd))) {
    fault = held;
    return nullptr;
  }
  return file;
}

std::string PosixFiles::SystemMessage(int system_error) { return std::strerror(system_error); }

std::string PosixFiles::HostName(std::string_view dos_path) { return HostPath(dos_path); }

uint32_t PosixFiles::StampOf(FileTime time) { return PackStamp(TimespecOf(time)); }

std::optional<FileTime> PosixFiles::TimeOfStamp(uint32_t stamp, FileTime original) {
  std::optional<timespec> time = StampTime(stamp, TimespecOf(original));
  if (!time) return std::nullopt;
  return TimeOf(*time);
}

}  // namespace dovoze::host
