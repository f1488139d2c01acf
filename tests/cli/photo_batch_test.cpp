// The batch runner and the progress line of runs over several photos.
#include "cli/photo_batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch_progress.h"
#include "support/diagnostics.h"

namespace orvelle::cli {
namespace {

// Jobs of random lengths: every one runs once, at most `jobs` at a time and
// more than one at a time when allowed, and each is finished in order on
// the calling thread with its own lines, whichever ended first.
TEST(PhotoBatch, JobsRunSideBySideAndFinishInTheirOrder) {
    for (const unsigned jobs : {1u, 3u, 8u}) {
        SCOPED_TRACE(jobs);
        constexpr std::size_t kCount = 40;
        std::vector<int> runs(kCount, 0);
        std::vector<std::vector<std::string>> lines(kCount);
        std::atomic<int> running{0}, most{0};
        std::mt19937 random(jobs);
        std::vector<int> pause(kCount);
        for (int& p : pause) p = static_cast<int>(random() % 6);
        std::vector<std::size_t> order;
        const std::thread::id caller = std::this_thread::get_id();
        run_batch(
            kCount, jobs,
            [&](std::size_t i) {
                const int now = ++running;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                HeldLines held;
                print_line("job " + std::to_string(i) + " starts");
                std::this_thread::sleep_for(std::chrono::milliseconds(pause[i]));
                print_line("job " + std::to_string(i) + " ends");
                lines[i] = held.take();
                ++runs[i];
                --running;
            },
            [&](std::size_t i) {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                order.push_back(i);
            });
        std::vector<std::size_t> expected(kCount);
        for (std::size_t i = 0; i < kCount; ++i) expected[i] = i;
        EXPECT_EQ(order, expected);
        for (std::size_t i = 0; i < kCount; ++i) {
            EXPECT_EQ(runs[i], 1) << i;
            EXPECT_EQ(lines[i], (std::vector<std::string>{"job " + std::to_string(i) + " starts",
                                                          "job " + std::to_string(i) + " ends"}));
        }
        EXPECT_LE(most.load(), static_cast<int>(jobs));
        if (jobs > 1) {
            EXPECT_GT(most.load(), 1);
        }
    }
}

// An exception out of a job stops the run where a loop would have stopped:
// the jobs before it are finished, it is thrown in its own place, and no
// job is started after it.
TEST(PhotoBatch, AJobThatThrowsStopsTheRunInItsPlace) {
    constexpr std::size_t kCount = 30, kThrowing = 7;
    std::vector<std::size_t> finished;
    std::atomic<std::size_t> started_after{0};
    std::atomic<bool> thrown{false};
    EXPECT_THROW(run_batch(
                     kCount, 4,
                     [&](std::size_t i) {
                         if (thrown) ++started_after;
                         std::this_thread::sleep_for(std::chrono::milliseconds(2));
                         if (i == kThrowing) {
                             thrown = true;
                             throw std::logic_error("stop");
                         }
                     },
                     [&](std::size_t i) { finished.push_back(i); }),
                 std::logic_error);
    ASSERT_EQ(finished.size(), kThrowing);
    for (std::size_t i = 0; i < kThrowing; ++i) EXPECT_EQ(finished[i], i);
    // Jobs already taken when it threw may still run; none is taken later.
    EXPECT_LE(started_after.load(), 3u);
}

TEST(PhotoBatch, DefaultJobsFollowTheCoresThePhotosAndTheMemory) {
    constexpr std::uint64_t GB = 1ull << 30;
    const struct {
        unsigned cores;
        std::size_t photos;
        std::optional<std::uint64_t> memory;
        std::uint64_t per_job;
        unsigned jobs;
    } cases[] = {
        {15, 50, 20 * GB, GB, 8},      {4, 50, 20 * GB, GB, 4}, {15, 3, 20 * GB, GB, 3},
        {15, 50, 5 * GB, GB, 5},       {15, 50, GB / 2, GB, 1}, {0, 50, std::nullopt, GB, 1},
        {12, 50, std::nullopt, GB, 8}, {2, 1, 20 * GB, GB, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(default_jobs(c.cores, c.photos, c.memory, c.per_job), c.jobs)
            << c.cores << " cores, " << c.photos << " photos";
    }
    // A 100-megapixel trace stays under a gigabyte; three of them do not fit in two.
    EXPECT_LT(trace_peak_bytes(100'000'000), GB);
    EXPECT_EQ(default_jobs(15, 50, 2 * GB, trace_peak_bytes(100'000'000)), 2u);
}

TEST(PhotoBatch, LibraryThreadsFillTheCoresTheOtherJobsLeave) {
    const struct {
        unsigned cores, jobs;
        int threads;
    } cases[] = {{15, 1, 15}, {15, 8, 8}, {15, 15, 1}, {4, 8, 1}, {8, 2, 7}, {1, 1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(library_threads(c.cores, c.jobs), c.threads) << c.cores << " " << c.jobs;
}

TEST(BatchProgress, TheTextNamesTheCountTheTimeAndTheRate) {
    const struct {
        std::size_t done, count;
        double seconds;
        const char* text;
    } cases[] = {
        {0, 50, 0.0, "Photo 0 of 50 done in 0.0 s"},
        {12, 50, 4.0, "Photo 12 of 50 done in 4.0 s, 3.0 photos/s"},
        {50, 50, 17.24, "Photo 50 of 50 done in 17.2 s, 2.9 photos/s"},
        {1, 2, 0.01, "Photo 1 of 2 done in 0.0 s"},
    };
    for (const auto& c : cases) EXPECT_EQ(progress_text(c.done, c.count, c.seconds), c.text);
}

std::string written(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    return text;
}

// On a terminal the line is drawn over itself and the run's own lines go
// above it, the last one left standing; elsewhere only the run's lines.
TEST(BatchProgress, DrawsOnATerminalAndPassesLinesThroughElsewhere) {
    for (const bool shown : {true, false}) {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        {
            BatchProgress progress(file, 2, shown);
            progress.print("a warning");
            progress.advance();
            progress.advance();
            progress.finish();
        }
        const std::string text = written(file);
        std::fclose(file);
        if (!shown) {
            EXPECT_EQ(text, "a warning\n");
            continue;
        }
        const std::string first = "Photo 0 of 2 done in 0.0 s";
        const std::string blank = "\r" + std::string(first.size(), ' ') + "\r";
        EXPECT_EQ(text.rfind(first + blank + "a warning\n" + first + blank, 0), 0u) << text;
        EXPECT_NE(text.find("Photo 1 of 2 done in"), std::string::npos) << text;
        const std::size_t last = text.rfind("Photo 2 of 2 done in");
        ASSERT_NE(last, std::string::npos) << text;
        EXPECT_EQ(text.find('\r', last), std::string::npos) << text;
        EXPECT_EQ(text.back(), '\n');
    }
}

// Lines are held per thread, innermost hold first, and printed as before
// once no hold is left.
TEST(HeldLines, KeepEachThreadsLinesApart) {
    std::vector<std::string> outer_lines, inner_lines, other_lines;
    {
        HeldLines outer;
        print_line("outer 1");
        {
            HeldLines inner;
            print_line("inner");
            std::thread other([&other_lines] {
                HeldLines held;
                print_line("other");
                other_lines = held.take();
            });
            other.join();
            inner_lines = inner.take();
        }
        EXPECT_TRUE(hold_line("outer 2"));
        outer_lines = outer.take();
    }
    EXPECT_FALSE(hold_line("printed"));
    EXPECT_EQ(outer_lines, (std::vector<std::string>{"outer 1", "outer 2"}));
    EXPECT_EQ(inner_lines, (std::vector<std::string>{"inner"}));
    EXPECT_EQ(other_lines, (std::vector<std::string>{"other"}));
}

}  // namespace
}  // namespace orvelle::cli
