#pragma once

#include <filesystem>
#include <vector>

namespace orvelle {

// Documents/Orvelle in the user's home folder and its five sub-folders.
struct WorkingFolder {
    std::filesystem::path base_dir;
    std::filesystem::path output_dir;     // captured_images
    std::filesystem::path calib_dir;      // calibration_images
    std::filesystem::path processed_dir;  // processed_images
    std::filesystem::path dxf_dir;        // dxf_output
    std::filesystem::path config_dir;     // config

    // In creation order: base, captures, calibration, processed, dxf, config.
    std::vector<std::filesystem::path> all() const;
};

WorkingFolder working_folder_in(const std::filesystem::path& home);

// The home folder the whole program works under. The application sets it once
// at start (from the toolkit); engines built without a folder read it.
void set_home_folder(const std::filesystem::path& home);

// The working folder under the current home folder.
WorkingFolder working_folder();

}  // namespace orvelle
