// The default checklists' texts, built into the programs from the files installed beside them.
#pragma once

#include <string_view>

namespace parklane {

extern const std::string_view SimpleChecklistText;
extern const std::string_view StandardChecklistText;

} // namespace parklane
