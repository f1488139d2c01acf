/*
 * Holds the application's clock at one local time for the length of a test, so that names stamped
 * with the time can be written out in advance. SetUp pins the clock and TearDown releases it once
 * the base fixture has finished. The path helpers only compose folder names under the fixture's
 * home and create nothing.
 */
#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <vector>

#include "fakes/app_fixture.h"
#include "support/clock.h"

namespace orvelle::testing {

// 15 March 2024, 10:15:30 local time: every file name of these tests.
inline constexpr const char* kPinnedStamp = "20240315_101530";

inline std::chrono::system_clock::time_point pinned_local_time() {
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 15;
    local.tm_hour = 10;
    local.tm_min = 15;
    local.tm_sec = 30;
    // A negative value lets mktime work out daylight saving, so the hour stays 10 in the machine's
    // own time zone.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// An application with the clock standing still, and the working folders.
class CommandFixture : public AppFixture {
  protected:
    void SetUp() override { pin_clock(pinned_local_time()); }
    void TearDown() override {
        AppFixture::TearDown();
        pin_clock(std::nullopt);
    }

    std::filesystem::path working() const { return home.path() / "Documents" / "Orvelle"; }
    std::filesystem::path captures() const { return working() / "captured_images"; }
    std::filesystem::path calibration_folder() const { return working() / "calibration_images"; }
    std::filesystem::path processed() const { return working() / "processed_images"; }

    // File names in a folder, sorted.
    static std::vector<std::string> names_in(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        // Not recursive, and in no defined order, hence the sort below; a missing folder throws.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    const ScriptedPrompts::Shown* last_box() const {
        return prompts.shown().empty() ? nullptr : &prompts.shown().back();
    }
};

}  // namespace orvelle::testing
