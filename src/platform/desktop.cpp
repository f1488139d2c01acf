#include "platform/desktop.h"

#include <QDesktopServices>
#include <QUrl>

namespace orvelle {

void SystemDesktop::open_path(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace orvelle
