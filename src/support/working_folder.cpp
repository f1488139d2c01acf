/*
 * Builds the working folder's paths from a home folder kept for the whole program; it only
 * composes paths and creates nothing on disk.
 */
#include "support/working_folder.h"

namespace orvelle {

namespace fs = std::filesystem;

namespace {
// While this is empty, before set_home_folder runs, working_folder gives relative paths.
fs::path current_home;
}

std::vector<fs::path> WorkingFolder::all() const {
    return {base_dir, output_dir, calib_dir, processed_dir, dxf_dir, config_dir};
}

WorkingFolder working_folder_in(const fs::path& home) {
    WorkingFolder folder;
    folder.base_dir = home / "Documents" / "Orvelle";
    folder.output_dir = folder.base_dir / "captured_images";
    folder.calib_dir = folder.base_dir / "calibration_images";
    folder.processed_dir = folder.base_dir / "processed_images";
    folder.dxf_dir = folder.base_dir / "dxf_output";
    folder.config_dir = folder.base_dir / "config";
    return folder;
}

void set_home_folder(const fs::path& home) { current_home = home; }

WorkingFolder working_folder() { return working_folder_in(current_home); }

}  // namespace orvelle
