/*
 * Sizes a batch of photo jobs and runs it. The core count, photo count and memory become a number
 * of jobs and of library threads, and run_batch then works on that many threads while the calling
 * thread hands over results in index order. The workers share a counter that gives out indexes, a
 * stop flag, and a done and a failure slot per index under one mutex.
 */
#include "cli/photo_batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace orvelle::cli {

unsigned default_jobs(unsigned cores, std::size_t photos,
                      std::optional<std::uint64_t> available_memory, std::uint64_t bytes_per_job) {
    std::uint64_t jobs = std::min<std::uint64_t>({std::max(cores, 1u), kMostDefaultJobs, photos});
    // With 8 cores, 20 photos and 3,000,000,000 bytes at 1,000,000,000 each, 8 falls to 3.
    if (available_memory && bytes_per_job > 0)
        jobs = std::min<std::uint64_t>(jobs, *available_memory / bytes_per_job);
    return static_cast<unsigned>(std::max<std::uint64_t>(jobs, 1));
}

std::uint64_t trace_peak_bytes(std::uint64_t pixels) {
    constexpr std::uint64_t kColourBytes = 3;
    constexpr std::uint64_t kSpare = 64ull << 20;
    // For 10,000,000 pixels: 90,000,000 bytes plus 67,108,864 to spare, 157,108,864 in all.
    return 3 * kColourBytes * pixels + kSpare;
}

int library_threads(unsigned cores, unsigned jobs) {
    if (jobs <= 1) return static_cast<int>(std::max(cores, 1u));
    // With 8 cores and 3 jobs this gives 6; with 4 cores and 4 jobs, 1.
    return static_cast<int>(cores > jobs ? cores - jobs + 1 : 1);
}

void run_batch(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work,
               const std::function<void(std::size_t)>& finished) {
    if (jobs <= 1 || count <= 1) {
        for (std::size_t index = 0; index < count; ++index) {
            work(index);
            finished(index);
        }
        return;
    }
    std::mutex mutex;
    std::condition_variable done_one;
    std::vector<char> done(count, 0);
    std::vector<std::exception_ptr> failures(count);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    const auto worker = [&] {
        for (;;) {
            if (stop) return;
            // Indexes are taken in rising order and a taken one is always brought to done, so the
            // wait below reaches a failed index without hanging on an earlier one.
            const std::size_t index = next++;
            if (index >= count) return;
            std::exception_ptr failure;
            try {
                work(index);
            } catch (...) {
                failure = std::current_exception();
                // Nothing after a photo the run stops at is to be started.
                stop = true;
            }
            {
                const std::lock_guard<std::mutex> lock(mutex);
                failures[index] = failure;
                done[index] = 1;
            }
            done_one.notify_all();
        }
    };
    std::vector<std::thread> threads;
    const std::size_t started = std::min<std::size_t>(jobs, count);
    for (std::size_t t = 0; t < started; ++t) threads.emplace_back(worker);
    const auto join_all = [&threads] {
        for (std::thread& thread : threads) thread.join();
    };
    for (std::size_t index = 0; index < count; ++index) {
        std::exception_ptr failure;
        {
            std::unique_lock<std::mutex> lock(mutex);
            done_one.wait(lock, [&] { return done[index] != 0; });
            failure = failures[index];
        }
        if (failure) {
            stop = true;
            // The threads hold references to this frame's locals, so they must end before it does.
            join_all();
            std::rethrow_exception(failure);
        }
        try {
            finished(index);
        } catch (...) {
            stop = true;
            join_all();
            throw;
        }
    }
    join_all();
}

}  // namespace orvelle::cli
