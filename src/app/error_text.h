#pragma once

#include <QString>
#include <exception>

namespace orvelle {

// An error's own description for a message box, without the trailing line
// break that OpenCV errors carry.
QString error_text(const std::exception& error);

}  // namespace orvelle
