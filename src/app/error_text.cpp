/*
 * Turns an exception's text into a QString and strips trailing line breaks and spaces.
 */
#include "app/error_text.h"

namespace orvelle {

QString error_text(const std::exception& error) {
    QString text = QString::fromLocal8Bit(error.what());
    while (text.endsWith('\n') || text.endsWith('\r') || text.endsWith(' ')) text.chop(1);
    return text;
}

}  // namespace orvelle
