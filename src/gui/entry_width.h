#pragma once

#include <QLineEdit>

namespace orvelle {

// An entry sized for `characters` average digits, as the windows' entries are
// described by their width in characters.
inline QLineEdit* entry_of_width(int characters) {
    auto* entry = new QLineEdit;
    entry->setFixedWidth(entry->fontMetrics().horizontalAdvance('0') * characters + 8);
    return entry;
}

}  // namespace orvelle
