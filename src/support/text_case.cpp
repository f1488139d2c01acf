/*
 * Shifts the bytes a to z by a fixed offset, whatever the locale.
 */
#include "support/text_case.h"

namespace orvelle {

std::string to_upper_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace orvelle
