#include "platform/sim/sim_environment.h"
#include "platform/sim/sim_impl.h"

namespace dovoze::sim {

void SimPc::SetProgramPath(std::string path) { impl_->program_path = std::move(path); }
void SimPc::AddEnvironment(std::string entry) { impl_->environment.push_back(std::move(entry)); }
void SimPc::SetEnvironmentUnterminated(bool on) { impl_->environment_unterminated = on; }

// Built when the program first asks, from the set-up as it stands then; it stays put for the
// rest of the run, as DOS's block does.
std::span<const uint8_t> SimPc::DoEnvironmentBlock() {
  if (impl_->environment_block.empty()) {
    impl_->environment_block = BuildEnvironmentBlock(EnvironmentSetting{
        impl_->environment, impl_->program_path, impl_->version, impl_->environment_unterminated});
  }
  return impl_->environment_block;
}

}  // namespace dovoze::sim
