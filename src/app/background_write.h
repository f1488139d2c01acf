#pragma once

#include <QEventLoop>
#include <QMetaObject>
#include <filesystem>
#include <future>
#include <opencv2/core.hpp>
#include <utility>

namespace orvelle {

// Runs `work` on a worker thread while this thread keeps painting its
// windows; returns what it returned once it is done. User input waits until
// then, as it would for work on this thread, so no command can start on
// half-made results. Throws what the work threw. The work must not touch
// widgets or anything the painting reads.
template <class Work>
auto run_while_painting(Work&& work) -> decltype(work()) {
    QEventLoop loop;
    auto done = std::async(std::launch::async, [&]() -> decltype(work()) {
        struct QuitWhenDone {
            QEventLoop& loop;
            ~QuitWhenDone() {
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            }
        } quit{loop};
        return std::forward<Work>(work)();
    });
    // A quit posted before the loop runs is still delivered by it.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return done.get();
}

// Writes the picture as a PNG file the same way, painting meanwhile.
void write_png_while_painting(const std::filesystem::path& path, const cv::Mat& picture);

}  // namespace orvelle
