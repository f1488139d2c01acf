#include "app/live_board_search.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support/diagnostics.h"

namespace orvelle {

namespace {

// Memory no other header refers to is the tick's own; anything else (a
// buffer wrapped without ownership, or one the device keeps) gets copied.
cv::Mat owned_frame(const cv::Mat& frame) {
    if (frame.u == nullptr || frame.u->refcount > 1) return frame.clone();
    return frame;
}

}  // namespace

LiveBoardSearch::LiveBoardSearch(Search search)
    : search_(std::move(search)), thread_([this] { run(); }) {}

LiveBoardSearch::~LiveBoardSearch() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

bool LiveBoardSearch::offer(const cv::Mat& frame, ImageAdjustment adjustment) {
    {
        std::lock_guard lock(mutex_);
        if (busy_ || stopping_) return false;
        busy_ = true;
    }
    // Only the tick offers frames, so the slot stays ours while the copy
    // (if one is needed) is made outside the lock.
    cv::Mat searched = owned_frame(frame);
    {
        std::lock_guard lock(mutex_);
        waiting_.emplace(std::move(searched), adjustment);
    }
    wake_.notify_one();
    return true;
}

std::optional<BoardSighting> LiveBoardSearch::take_result() {
    std::lock_guard lock(mutex_);
    return std::exchange(result_, std::nullopt);
}

bool LiveBoardSearch::busy() const {
    std::lock_guard lock(mutex_);
    return busy_;
}

void LiveBoardSearch::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || waiting_.has_value(); });
        if (stopping_) return;
        auto [frame, adjustment] = std::move(*waiting_);
        waiting_.reset();
        lock.unlock();

        BoardSighting sighting{frame.size(), {}};
        try {
            sighting.detection = search_(adjust_brightness_contrast(frame, adjustment));
        } catch (const std::exception& error) {
            print_line(std::string("Board search failed: ") + error.what());
        }
        frame.release();

        lock.lock();
        result_ = std::move(sighting);
        busy_ = false;
    }
}

void draw_board_sighting(cv::Mat& picture, cv::Point origin, const BoardSighting& sighting) {
    const PatternDetection& found = sighting.detection;
    if (!found.found || !found.pattern || !found.corners) return;
    PatternDetection shifted = found;
    const cv::Point2f shift(static_cast<float>(origin.x), static_cast<float>(origin.y));
    for (cv::Point2f& corner : *shifted.corners) corner -= shift;
    draw_detection(picture, shifted);
    // The border lies on the whole frame's edge, 10 camera pixels thick.
    const cv::Size frame = sighting.frame_size;
    cv::rectangle(picture, cv::Point(0, 0) - origin,
                  cv::Point(frame.width - 1, frame.height - 1) - origin, cv::Scalar(0, 255, 0), 10);
}

}  // namespace orvelle
