// Archives whose entries claim more data than they hold must be refused
// without the memory the claim asks for.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "calibration/spatial_calibration.h"
#include "fakes/temp_home.h"
#include "support/npz.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;

std::uint32_t crc32_of(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// A deflate stream of stored blocks: valid deflate that any reader inflates.
std::string deflate_stored(const std::string& data) {
    std::string out;
    std::size_t at = 0;
    do {
        const std::size_t length = std::min<std::size_t>(data.size() - at, 65535);
        const bool last = at + length == data.size();
        out += static_cast<char>(last ? 1 : 0);
        put16(out, static_cast<unsigned>(length));
        put16(out, static_cast<unsigned>(~length & 0xFFFF));
        out.append(data, at, length);
        at += length;
    } while (at < data.size());
    return out;
}

struct Entry {
    std::string name;
    std::string content;         // what the deflated data really holds
    std::uint64_t claimed_size;  // what the archive says it holds
};

// A ZIP archive of deflated entries whose declared sizes are whatever the
// entry claims (local and central headers agree, as a consistent lie).
std::string zip_of(const std::vector<Entry>& entries) {
    std::string archive, directory;
    for (const Entry& entry : entries) {
        const std::string packed = deflate_stored(entry.content);
        const std::uint32_t crc = crc32_of(entry.content);
        const auto common = [&](std::string& out) {
            put16(out, 20);    // version needed
            put16(out, 0);     // flags
            put16(out, 8);     // deflate
            put16(out, 0);     // time
            put16(out, 0x21);  // 1980-01-01
            put32(out, crc);
            put32(out, static_cast<std::uint32_t>(packed.size()));
            put32(out, static_cast<std::uint32_t>(entry.claimed_size));
            put16(out, static_cast<unsigned>(entry.name.size()));
            put16(out, 0);  // extra
        };
        directory += "PK\x01\x02";
        put16(directory, 20);  // made by
        common(directory);
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, static_cast<std::uint32_t>(archive.size()));
        directory += entry.name;
        archive += "PK\x03\x04";
        common(archive);
        archive += entry.name + packed;
    }
    const std::size_t directory_at = archive.size();
    archive += directory;
    archive += "PK\x05\x06";
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, static_cast<unsigned>(entries.size()));
    put16(archive, static_cast<unsigned>(entries.size()));
    put32(archive, static_cast<std::uint32_t>(directory.size()));
    put32(archive, static_cast<std::uint32_t>(directory_at));
    put16(archive, 0);
    return archive;
}

// A float map member that claims rows x columns values but holds only
// `held` bytes of them.
Entry map_entry(const std::string& name, std::size_t rows, std::size_t columns, std::size_t held) {
    const std::string header = npy_header(NpyType::float32, {rows, columns});
    return {name + ".npy", header + std::string(held, '\0'), header.size() + rows * columns * 4};
}

Entry honest_entry(const std::string& name, NpyType type, std::vector<std::size_t> shape,
                   const std::string& data) {
    const std::string content = npy_header(type, shape) + data;
    return {name + ".npy", content, content.size()};
}

std::string spacing_bytes(double value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

long max_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct LoadOutcome {
    bool loaded = false;
    long grown_kb = 0;  // peak memory growth while loading
};

// Loads in a child process, so the peak memory of the load alone is measured
// and a huge allocation cannot disturb the test process.
LoadOutcome load_in_child(const fs::path& file) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const long before = max_rss_kb();
        SpatialCalibration engine(file.parent_path() / "unused");
        engine.calibration_file = file;
        LoadOutcome outcome;
        outcome.loaded = engine.load_calibration();
        outcome.grown_kb = max_rss_kb() - before;
        const ssize_t written = write(channel[1], &outcome, sizeof outcome);
        _exit(written == sizeof outcome ? 0 : 1);
    }
    close(channel[1]);
    LoadOutcome outcome{true, -1};
    const ssize_t got = read(channel[0], &outcome, sizeof outcome);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(got, static_cast<ssize_t>(sizeof outcome)) << "the loading process died";
    return outcome;
}

TEST(ArchiveMemory, EntriesClaimingMoreThanTheyHoldAreRefusedWithoutTheMemory) {
    TempDir dir;
    const Entry spacing = honest_entry("grid_spacing", NpyType::float64, {}, spacing_bytes(0.5));
    const std::string small_map = npy_header(NpyType::float32, {2, 2}) + std::string(16, '\0');
    const struct {
        const char* what;
        Entry map_x;
    } cases[] = {
        // 545 bytes that claim 1 GiB.
        {"a gigabyte from a few hundred bytes", map_entry("map_x", 16384, 16384, 300)},
        // Within the map cap, but no deflate stream expands that much.
        {"more than deflate can expand", map_entry("map_x", 10000, 10000, 300)},
        // Plausible for deflate (1000 : 1), but the data ends early.
        {"data that ends early", map_entry("map_x", 5000, 10000, 200000)},
        // Consistent sizes, but more values than any picture has pixels.
        {"a map larger than any picture", map_entry("map_x", 11000, 11000, 470000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir.path() / "spatial_calibration.npz";
        const std::string bytes =
            zip_of({c.map_x, honest_entry("map_y", NpyType::float32, {2, 2}, std::string(16, '\0')),
                    spacing});
        std::ofstream(file, std::ios::binary) << bytes;
        const LoadOutcome outcome = load_in_child(file);
        EXPECT_FALSE(outcome.loaded);
        EXPECT_GE(outcome.grown_kb, 0);
        // The claims ask for 200 MB and more; the data is under 0.5 MB.
        EXPECT_LT(outcome.grown_kb, 24 * 1024);
    }
}

TEST(ArchiveMemory, HonestDeflatedArchivesStillLoad) {
    TempDir dir;
    // Written by our own deflating writer above and by numpy's compressing one.
    std::string values;
    for (int i = 0; i < 12; ++i) {
        const float value = static_cast<float>(i) * 0.5f;
        values.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    const fs::path ours = dir.path() / "ours.npz";
    std::ofstream(ours, std::ios::binary)
        << zip_of({honest_entry("map_x", NpyType::float32, {3, 4}, values),
                   honest_entry("map_y", NpyType::float32, {3, 4}, values),
                   honest_entry("grid_spacing", NpyType::float64, {}, spacing_bytes(0.25))});
    const fs::path numpy_file = dir.path() / "numpy.npz";
    std::string output;
    // All-zero maps compress about as far as deflate can go.
    ASSERT_EQ(run_command(std::string(ORVELLE_SYSTEM_PYTHON) +
                              " -c 'import numpy as np, sys; z = np.zeros((1500, 2000), "
                              "np.float32); z[7, 9] = 2.5; np.savez_compressed(sys.argv[1], "
                              "map_x=z, map_y=z, grid_spacing=np.float64(0.25))' '" +
                              numpy_file.string() + "'",
                          &output),
              0)
        << output;
    const struct {
        fs::path file;
        cv::Size size;
        cv::Point probe;
        float value;
    } cases[] = {{ours, {4, 3}, {3, 2}, 5.5f}, {numpy_file, {2000, 1500}, {9, 7}, 2.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        SpatialCalibration engine(dir.path() / "unused");
        engine.calibration_file = c.file;
        StdoutCapture quiet;
        ASSERT_TRUE(engine.load_calibration()) << quiet.take();
        EXPECT_EQ(engine.grid_spacing_inches, 0.25);
        EXPECT_EQ(engine.map_x->size(), c.size);
        EXPECT_EQ(engine.map_y->at<float>(c.probe), c.value);
    }
}

}  // namespace
}  // namespace orvelle::testing
