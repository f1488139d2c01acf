#pragma once

#include <string>
#include <vector>

namespace orvelle {

// One file name per input, all different: each keeps its own name where no
// earlier input took it, and a repeated one becomes "{name}_{n}" with the
// smallest n from 2 that no other input has or was given. Names differing
// only in the case of ASCII letters count as the same, as on Windows.
std::vector<std::string> unique_drawing_names(const std::vector<std::string>& names);

}  // namespace orvelle
