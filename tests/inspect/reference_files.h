#pragma once

#include <filesystem>
#include <string>

namespace orvelle::testing {

// True when the system Python can import ezdxf.
bool have_ezdxf();

// The plate's drawing written by ezdxf (see write_reference.py for the
// variants) into `folder`; fails the running test when it cannot.
std::filesystem::path write_reference(const std::filesystem::path& folder,
                                      const std::string& variant);

}  // namespace orvelle::testing
