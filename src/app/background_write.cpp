#include "app/background_write.h"

#include <QEventLoop>
#include <QMetaObject>
#include <future>

#include "support/png_file.h"

namespace orvelle {

void write_png_while_painting(const std::filesystem::path& path, const cv::Mat& picture) {
    QEventLoop loop;
    std::future<void> written = std::async(std::launch::async, [&] {
        try {
            write_png(path, picture);
        } catch (...) {
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            throw;
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // A quit posted before the loop runs is still delivered by it.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    written.get();
}

}  // namespace orvelle
