#pragma once

#include <QFont>

class QFrame;

namespace orvelle {

// The program's texts are set in Arial (Liberation Sans stands in on Linux).
QFont arial(int points, bool bold = false);

// A horizontal line across a panel.
QFrame* separator_line();

}  // namespace orvelle
