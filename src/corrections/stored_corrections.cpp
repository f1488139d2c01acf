#include "corrections/stored_corrections.h"

#include "calibration/calibration.h"
#include "calibration/spatial_calibration.h"
#include "settings/settings_merge.h"
#include "support/path_text.h"

namespace orvelle {

namespace {

bool names_key(const std::string& problem, const char* key) { return problem_key(problem) == key; }

constexpr const char* kUnreadableRecord = "the file could not be read: ";

std::string unusable(const char* what, const std::filesystem::path& file, const std::string& reason,
                     const char* advice = "Mend or remove the file (or calibrate again)") {
    return std::string("The ") + what + " in " + utf8_of(file) + " cannot be used: " + reason +
           "\n" + advice + " before going on.";
}

}  // namespace

std::string unreadable_settings_problem(const std::string& reason) {
    return kUnreadableRecord + reason;
}

bool is_unreadable_settings_problem(const std::string& problem) {
    return problem.rfind(kUnreadableRecord, 0) == 0;
}

std::optional<std::string> broken_correction(const CameraCalibration& lens,
                                             const SpatialCalibration& spatial,
                                             std::span<const std::string> settings_problems,
                                             const std::filesystem::path& settings_file,
                                             CorrectionUse use) {
    if (use.lens && lens.load_error)
        return unusable("lens calibration", lens.calibration_file(), *lens.load_error);
    if (use.spatial && spatial.load_error)
        return unusable("spatial calibration", spatial.calibration_file, *spatial.load_error);
    for (const std::string& problem : settings_problems) {
        if ((use.scale || use.perspective) && is_unreadable_settings_problem(problem)) {
            return unusable("scale and perspective correction", settings_file, problem,
                            "Set the scale and the perspective correction again, or put a "
                            "mended settings file in its place,");
        }
        const bool warp = names_key(problem, "perspective_matrix") ||
                          names_key(problem, "perspective_size") ||
                          names_key(problem, "perspective_px_per_inch");
        if (use.perspective && warp)
            return unusable("perspective correction", settings_file, problem);
        if (use.scale && names_key(problem, "pixels_per_inch"))
            return unusable("scale", settings_file, problem);
        if (use.adjustment && (names_key(problem, "brightness") || names_key(problem, "contrast")))
            return unusable("brightness and contrast", settings_file, problem);
    }
    return std::nullopt;
}

}  // namespace orvelle
