#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace orvelle::cli {

// The most photos a run traces at once unless told otherwise.
inline constexpr unsigned kMostDefaultJobs = 8;
// The most `--jobs` takes.
inline constexpr unsigned kMostJobs = 64;

// How many photos to trace at once by default: one per core, at most
// kMostDefaultJobs, no more than there are photos, and no more than
// `available_memory` holds at `bytes_per_job` each (one at least).
unsigned default_jobs(unsigned cores, std::size_t photos,
                      std::optional<std::uint64_t> available_memory, std::uint64_t bytes_per_job);

// What a trace of a photo of `pixels` (the photo's or its warped picture's,
// whichever is larger) holds at its peak: three times the decoded colour
// picture, and some to spare.
std::uint64_t trace_peak_bytes(std::uint64_t pixels);

// OpenCV's threads for each of `jobs` photos traced at once on `cores`:
// one photo at a time may spread a step over threads (the library runs
// the others' steps on their own thread), so the cores the other jobs leave.
int library_threads(unsigned cores, unsigned jobs);

// Runs work(0) to work(count - 1), each on one of up to `jobs` threads, and
// finished(i) on the calling thread, in order, each once work(i) and every
// finished before it are done. An exception from work(i) is thrown from
// here in finished(i)'s place, after the other threads have stopped; no work
// starts after it.
void run_batch(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work,
               const std::function<void(std::size_t)>& finished);

}  // namespace orvelle::cli
