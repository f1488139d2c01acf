/*
 * Runs slow work on another thread while a local event loop keeps the windows painting but holds
 * back user input. The caller still waits, so the work may use its locals by reference.
 */
#include "app/background_write.h"

#include <QEventLoop>
#include <QMetaObject>
#include <future>

#include "support/png_file.h"

namespace orvelle {

void run_while_painting(const std::function<void()>& work) {
    QEventLoop loop;
    std::future<void> done = std::async(std::launch::async, [&] {
        try {
            work();
        } catch (...) {
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            throw;
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // A quit posted before the loop runs is still delivered by it.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Waits for the task to finish and rethrows here whatever the work threw.
    done.get();
}

void write_png_while_painting(const std::filesystem::path& path, const cv::Mat& picture) {
    run_while_painting([&] { write_png(path, picture); });
}

}  // namespace orvelle
