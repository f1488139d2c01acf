#pragma once

#include <QFont>
#include <QString>

class QFrame;
class QLabel;

namespace orvelle {

// The program's texts are set in Arial (Liberation Sans stands in on Linux).
QFont arial(int points, bool bold = false);

// A horizontal line across a panel.
QFrame* separator_line();

// Sets a status label's text and colour ("green", "red", "blue").
void set_label(QLabel* label, const QString& text, const char* colour);

}  // namespace orvelle
