/*
 * Maps a target kind to its PDF file name and to the writer that draws it, through two switches
 * without a default label that both need a case for a new kind.
 */
#include "patterns/target_files.h"

#include "patterns/calibration_patterns.h"
#include "patterns/charuco_pattern.h"

namespace orvelle {

std::string target_file_name(TargetKind kind, const std::string& paper_size) {
    switch (kind) {
        case TargetKind::checkerboard:
            return "calibration_pattern_" + paper_size + ".pdf";
        case TargetKind::charuco:
            return "charuco_pattern_" + paper_size + ".pdf";
        case TargetKind::perspective:
            // Leaves the switch for the last return, so `paper_size` plays no part in this name.
            break;
    }
    return "perspective_calibration_pattern.pdf";
}

void write_target(TargetKind kind, const std::string& paper_size,
                  const std::filesystem::path& file) {
    switch (kind) {
        case TargetKind::checkerboard:
            write_checkerboard_pattern(file, paper_size);
            return;
        case TargetKind::charuco:
            write_charuco_pattern(file, paper_size);
            return;
        case TargetKind::perspective:
            write_perspective_pattern(file);
            return;
    }
}

}  // namespace orvelle
