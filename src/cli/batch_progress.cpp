/*
 * Keeps a single progress line below the ordinary output of a batch. drawn_ is the length of the
 * text now on screen, 0 meaning none: drawing sets it and erasing clears it, so a redraw blanks as
 * much as was written. With shown_ false, only print writes to the stream.
 */
#include "cli/batch_progress.h"

#include "support/number_format.h"

namespace orvelle::cli {

std::string progress_text(std::size_t done, std::size_t count, double seconds) {
    std::string text = "Photo " + std::to_string(done) + " of " + std::to_string(count) +
                       " done in " + format_fixed(seconds, 1) + " s";
    // A rate over the first hundredths of a second says nothing.
    if (done > 0 && seconds >= 0.05)
        text += ", " + format_fixed(static_cast<double>(done) / seconds, 1) + " photos/s";
    return text;
}

BatchProgress::BatchProgress(std::FILE* stream, std::size_t count, bool shown)
    : stream_(stream), count_(count), shown_(shown), start_(Clock::now()) {
    if (shown_) draw();
}

void BatchProgress::print(const std::string& line) {
    // Without this the line would be appended to the progress text.
    erase();
    std::fprintf(stream_, "%s\n", line.c_str());
    if (shown_) draw();
    std::fflush(stream_);
}

void BatchProgress::advance() {
    ++done_;
    if (!shown_) return;
    erase();
    draw();
}

void BatchProgress::finish() {
    // Ends the progress line but leaves it readable; a repeated call does nothing, as drawn_ is
    // then 0.
    if (!shown_ || drawn_ == 0) return;
    std::fputc('\n', stream_);
    std::fflush(stream_);
    drawn_ = 0;
}

void BatchProgress::erase() {
    if (drawn_ == 0) return;
    // Spaces over the old line: no terminal control codes, which not every
    // console reads.
    std::fprintf(stream_, "\r%s\r", std::string(drawn_, ' ').c_str());
    drawn_ = 0;
}

void BatchProgress::draw() {
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    const std::string text = progress_text(done_, count_, seconds);
    std::fputs(text.c_str(), stream_);
    std::fflush(stream_);
    drawn_ = text.size();
}

}  // namespace orvelle::cli
