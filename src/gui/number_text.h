#pragma once

#include <QString>

#include "support/number_format.h"

namespace orvelle {

// The number texts of number_format.h as toolkit strings.
inline QString fixed_text(double value, int decimals) {
    return QString::fromStdString(format_fixed(value, decimals));
}
inline QString shortest_text(double value) {
    return QString::fromStdString(format_shortest(value));
}

}  // namespace orvelle
