#pragma once
// The runner's lines for one file.
#include <ostream>
#include <string_view>
#include <vector>

#include "expectations.h"

namespace dovoze::vpc {

// "ok FILE", or one "FAIL FILE:LINE: ..." for each failure; true when there is none.
bool Report(std::string_view file, const std::vector<Failure>& failures, std::ostream& out);

}  // namespace dovoze::vpc
