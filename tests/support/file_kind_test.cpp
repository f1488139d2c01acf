// Readers look at what a path holds before opening it: a named pipe in place
// of a store or photo would otherwise block the program for ever.
#include "support/file_kind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "fakes/path_kinds.h"
#include "fakes/temp_home.h"
#include "platform/regular_file.h"
#include "support/json_store.h"
#include "support/npz.h"
#include "support/picture_file.h"

namespace orvelle {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

struct KindCase {
    const char* kind;
    const char* what;  // empty: a regular file
};

class FileKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(FileKinds, NameWhatStandsAtThePath) {
    TempDir dir;
    const fs::path path = dir.path() / "store.json";
    testing::make_path_kind(GetParam().kind, path);
    const auto what = not_a_regular_file(path);
    if (std::string(GetParam().what).empty()) {
        EXPECT_EQ(what, std::nullopt) << *what;
    } else {
        ASSERT_TRUE(what.has_value());
        EXPECT_EQ(*what, GetParam().what);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, FileKinds,
                         ::testing::Values(KindCase{"regular", ""}, KindCase{"link_to_regular", ""},
                                           KindCase{"missing", "missing"},
                                           KindCase{"folder", "a folder"},
                                           KindCase{"dangling_link", "a link to nothing"},
                                           KindCase{"link_loop", "a link loop"}
#ifndef _WIN32
                                           ,
                                           KindCase{"fifo", "a named pipe (FIFO)"}
#endif
                                           ),
                         [](const auto& info) { return std::string(info.param.kind); });

class IrregularStores : public ::testing::TestWithParam<const char*> {};

// Every reader of stores and pictures refuses at once, naming the file.
TEST_P(IrregularStores, AreRefusedWithoutBeingOpened) {
    TempDir dir;
    const struct {
        const char* file;
        std::function<void(const fs::path&)> read;
    } readers[] = {
        {"user_settings.json", [](const fs::path& p) { read_json_store(p); }},
        {"spatial_calibration.npz", [](const fs::path& p) { NpzReader reader(p); }},
    };
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.file);
        const fs::path path = dir.path() / reader.file;
        testing::make_path_kind(GetParam(), path);
        try {
            reader.read(path);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(path.string()), std::string::npos) << message;
            EXPECT_NE(message.find("is not a regular file"), std::string::npos) << message;
        }
    }
    const fs::path photo = dir.path() / "photo.png";
    testing::make_path_kind(GetParam(), photo);
    EXPECT_TRUE(read_picture(photo).empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, IrregularStores,
                         ::testing::Values("folder", "link_loop"
#ifndef _WIN32
                                           ,
                                           "fifo"
#endif
                                           ));

#ifndef _WIN32

// The readers look at a path and then open it; a named pipe renamed into its
// place in between must not block them. A swapper puts a store and a pipe
// there in turn while the readers read it again and again; each read ends
// with the content or an error.
TEST(PipeSwappedIn, AfterTheCheckBlocksNoReader) {
    TempDir dir;
    const fs::path path = dir.path() / "store.json";
    const fs::path regular = dir.path() / "regular.json";
    std::ofstream(regular) << "{}";
    // One pipe, linked in each time, so that a reader caught on it can be
    // let go through its own name.
    const fs::path pipe = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const fs::path staged = dir.path() / "staged";
        for (int round = 0; !stop; ++round) {
            std::error_code ignored;
            fs::remove(staged, ignored);
            fs::create_hard_link(round % 2 == 0 ? regular : pipe, staged, ignored);
            fs::rename(staged, path, ignored);
        }
    });
    const std::function<void()> reads[] = {
        [&] { read_json_store(path); },
        [&] { NpzReader reader(path); },
        [&] { read_picture(path); },
        [&] { read_regular_file(path); },
    };
    auto reading = std::async(std::launch::async, [&] {
        int pipes_met = 0;
        for (int round = 0; round < 3000 && !stop; ++round) {
            try {
                reads[round % 4]();
            } catch (const std::exception& error) {
                const std::string message = error.what();
                if (message.find("FIFO") != std::string::npos || message == "not a regular file")
                    ++pipes_met;
            }
        }
        return pipes_met;
    });
    const bool done = reading.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    stop = true;
    swapper.join();
    if (!done) {
        ADD_FAILURE() << "a reader waits on the pipe";
        // Let it go: a writer at the other end ends its wait.
        while (reading.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        }
        return;
    }
    EXPECT_GT(reading.get(), 0) << "the swapper never put the pipe in place";
}

#endif

}  // namespace
}  // namespace orvelle
