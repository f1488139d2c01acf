#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <opencv2/core.hpp>
#include <optional>
#include <thread>

#include "calibration/calibration.h"
#include "corrections/correction_chain.h"

namespace orvelle {

// What one finished search saw: the size of the frame it searched and the
// board found there, if any.
struct BoardSighting {
    cv::Size frame_size;
    PatternDetection detection;
};

// The calibration-mode board search, run on a thread of its own so the frame
// tick never waits for it (a search with part of a board in view takes far
// longer than a tick). It takes one frame at a time: a frame offered while a
// search runs is dropped, so every search starts on the newest frame the tick
// had when the search thread became free, and nothing queues up.
class LiveBoardSearch {
  public:
    // Finds the board in a frame as the live view shows it; runs on the
    // search thread, so it must not touch anything the event loop changes.
    using Search = std::function<PatternDetection(const cv::Mat& adjusted)>;

    explicit LiveBoardSearch(Search search);
    // Waits for a running search to end (the search is bounded), then ends
    // the thread. Nothing is called back afterwards.
    ~LiveBoardSearch();
    LiveBoardSearch(const LiveBoardSearch&) = delete;
    LiveBoardSearch& operator=(const LiveBoardSearch&) = delete;

    // Starts a search of `frame` with `adjustment` applied when none is
    // running; otherwise drops the frame and returns false. A frame whose
    // memory someone else still holds (a camera's own buffer) is copied
    // first, so no later read can write into it while it is searched.
    bool offer(const cv::Mat& frame, ImageAdjustment adjustment);
    // The result of the last finished search, handed out once.
    std::optional<BoardSighting> take_result();
    // A search is running or about to start.
    bool busy() const;

  private:
    void run();

    Search search_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    // The one slot: the frame waiting for the thread, with its adjustment.
    std::optional<std::pair<cv::Mat, ImageAdjustment>> waiting_;
    bool busy_ = false;
    bool stopping_ = false;
    std::optional<BoardSighting> result_;
    std::thread thread_;  // last: starts once everything above exists
};

// Draws a found board into `picture`, which shows the searched frame's part
// starting at `origin`: the corner chain and the green border of the whole
// frame, clipped to the part. Draws nothing when no board was found.
// Lines clipped at the picture's edge come out slightly different there
// (line ends, anti-aliasing), so a part of the frame drawn this way and then
// cut to `kBoardDrawingMargin` pixels inside its edges (where they are not
// the frame's own) equals drawing on the whole frame and cutting afterwards,
// for a fraction of the work.
inline constexpr int kBoardDrawingMargin = 16;
void draw_board_sighting(cv::Mat& picture, cv::Point origin, const BoardSighting& sighting);

}  // namespace orvelle
