#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace orvelle::cli {

// "Photo 12 of 50 done in 4.1 s, 2.9 photos/s": the rate once a photo is
// done and some time has passed.
std::string progress_text(std::size_t done, std::size_t count, double seconds);

// The progress of a run over several photos, on a terminal only: one line
// drawn over itself as photos are done, with every other line of the run
// printed above it. Where the stream is a file or a pipe it shows nothing
// and passes the other lines through unchanged.
class BatchProgress {
  public:
    using Clock = std::chrono::steady_clock;

    BatchProgress(std::FILE* stream, std::size_t count, bool shown);
    BatchProgress(const BatchProgress&) = delete;
    BatchProgress& operator=(const BatchProgress&) = delete;

    // A line of the run's own (a warning, a failure), flushed.
    void print(const std::string& line);
    // One more photo is done.
    void advance();
    // Leaves the last progress line standing, ended.
    void finish();

  private:
    void erase();
    void draw();

    std::FILE* stream_;
    std::size_t count_;
    bool shown_;
    std::size_t done_ = 0;
    std::size_t drawn_ = 0;  // characters of the progress line now showing
    Clock::time_point start_;
};

}  // namespace orvelle::cli
