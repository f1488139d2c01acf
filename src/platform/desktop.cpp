/*
 * Hands local paths to QDesktopServices as file URLs and passes its verdict back.
 */
#include "platform/desktop.h"

#include <QDesktopServices>
#include <QUrl>

namespace orvelle {

bool SystemDesktop::open_path(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace orvelle
