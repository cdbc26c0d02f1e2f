/*
 * Turns one file's failures into printed lines and a verdict, an empty list being the only pass.
 */
#include "report.h"

namespace dovoze::vpc {

bool Report(std::string_view file, const std::vector<Failure>& failures, std::ostream& out) {
  if (failures.empty()) out << "ok " << file << "\n";
  for (const Failure& failure : failures) {
    out << "FAIL " << file << ":" << failure.line << ": " << failure.message << "\n";
  }
  return failures.empty();
}

}  // namespace dovoze::vpc
