#pragma once
// DOS's file system on the virtual PC: drives, directories, files, handles and injected faults.
#include <cstdint>

#include "platform/dos_errors.h"
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"
#include "platform/sim/sim_path.h"
#include "platform/sim/sim_pc.h"

namespace dovoze::sim {

namespace dos_error = platform::dos_error;

namespace critical_error {
inline constexpr uint8_t kWriteProtected = 0;
inline constexpr uint8_t kDriveNotReady = 2;
}  // namespace critical_error

class SimDos {
 public:
  struct Hooks {
    // Runs the handler at vector 24h with the code; true when the call is to fail (error 83),
    // false when it goes on as though the drive held nothing.
    std::function<bool(uint8_t code)> critical_error_fails;
    std::function<FileStamp()> now;  // the virtual date and time
  };

  explicit SimDos(Hooks hooks);

  // ---- Set-up ----
  void SetDrive(char letter, DriveState state);
  void SetCurrentDirectory(char letter, const std::string& dir);
  void MakeDirectory(const std::string& path);
  void MakeFile(const std::string& path, SimFile file);
  void PutBytes(const std::string& path, uint32_t offset, const std::vector<uint8_t>& bytes);
  void FaultRead(const std::string& path, uint32_t after);
  void FaultSeek(const std::string& path, uint32_t position);
  void FaultWrite(const std::string& path);
  void FaultClose(const std::string& path);

  // ---- DOS calls ----
  platform::DosResult Open(std::string_view path, uint8_t access);
  platform::DosResult Read(uint16_t handle, uint8_t* buffer, uint16_t count);
  platform::DosResult Write(uint16_t handle, const uint8_t* buffer, uint16_t count);
  platform::DosResult Seek(uint16_t handle, int32_t offset, uint8_t origin);
  platform::DosResult Close(uint16_t handle);
  platform::DosResult CreateNew(std::string_view path, uint16_t like);
  platform::DosResult GetStamp(uint16_t handle);
  platform::DosResult SetStamp(uint16_t handle, uint32_t stamp);

  // ---- Checks ----
  const std::vector<OpenRecord>& Opens() const { return opens_; }
  const SimFile* File(const std::string& path) const;
  // The canonical name of the file path opens; empty when there is none.
  std::string FileName(std::string_view path) const;
  std::vector<std::string> FilePaths() const;

 private:
  struct OpenFile {
    std::string path;  // canonical
    char drive = kCurrentDrive;
    uint8_t access = 0;
    uint32_t position = 0;
    bool written = false;  // since the last SetStamp: the close stamps the file
    bool keeps_stamp = false;  // a copy made by CreateNew: its close leaves the model's stamp
  };
  struct ReadFault {
    uint32_t after = 0;
    uint32_t reads = 0;
  };
  enum class Outcome { Go, Failed, Ignored };

  DosPath SetUpPath(const std::string& path);  // resolved, its drive made to exist
  void MakeDirectories(const DosPath& dir);
  Outcome Access(char drive, bool writing);
  // What a call that names a file asks first: the drive, a critical error there (ignored, it
  // answers ignored_error), the path's own fault, its directory. 0, with resolved filled, or
  // the DOS error.
  uint16_t Locate(std::string_view path, bool writing, uint16_t ignored_error, PathResolution& resolved);
  OpenFile* Handle(uint16_t handle);
  uint16_t FreeHandle() const;

  Hooks hooks_;
  std::map<char, DriveState> drives_;
  std::map<char, DosPath> current_;
  std::set<std::string> directories_;   // canonical
  std::map<std::string, SimFile> files_;  // canonical
  std::map<uint16_t, OpenFile> handles_;
  std::map<std::string, ReadFault> read_faults_;
  std::map<std::string, uint32_t> seek_faults_;  // the position a move to fails
  std::set<std::string> write_faults_;
  std::set<std::string> close_faults_;
  std::vector<OpenRecord> opens_;
};

}  // namespace dovoze::sim
