#pragma once

#include <stdexcept>

namespace orvelle {

// Start-up cannot go on (the user has been told); the program ends in order.
class StartupError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace orvelle
