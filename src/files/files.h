#pragma once
// The file services for one run: the file layer and the critical-error trap, with the target
// locator and the patch-file access that share them. Every program-wide variable of the
// subsystem lives here and starts at its initial value when the object is made.
#include "files/critical_error_trap.h"
#include "files/dos_file.h"
#include "files/patch_file.h"
#include "files/target_locator.h"
#include "platform/pc.h"

namespace dovoze {

struct Files {
  explicit Files(platform::Pc& pc) : io(pc), trap(pc), locator(pc, io, trap), patch(pc, io, trap) {}
  // The trap hands DOS and the termination steps pointers into this object.
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  DosFileLayer io;
  CriticalErrorTrap trap;
  TargetLocator locator;
  PatchFileAccess patch;
};

}  // namespace dovoze
