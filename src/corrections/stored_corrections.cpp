/*
 * Finds the first stored correction that is in use but failed to load and turns it into a message
 * for the user. Lens and grid map report their own load errors and are asked first; the
 * perspective, scale and adjustment are matched by key against the problem lines from the settings
 * record. Corrections switched off in CorrectionUse are passed over, whatever their state.
 */
#include "corrections/stored_corrections.h"

#include <algorithm>
#include <array>

#include "corrections/adjustment_stage.h"
#include "corrections/grid_map_stage.h"
#include "corrections/lens_stage.h"
#include "corrections/perspective_stage.h"
#include "settings/settings_record.h"
#include "support/path_text.h"

namespace orvelle {

namespace {

// Both the writer and the recogniser of the unreadable-record line use this prefix, so the two
// cannot drift apart.
constexpr const char* kUnreadableRecord = "the file could not be read: ";

// The advice runs straight into " before going on.", so a replacement has to read on into those
// words, with its own closing comma if it needs one.
std::string unusable(const char* what, const std::filesystem::path& file, const std::string& reason,
                     const char* advice = "Mend or remove the file (or calibrate again)") {
    return std::string("The ") + what + " in " + utf8_of(file) + " cannot be used: " + reason +
           "\n" + advice + " before going on.";
}

std::optional<std::string> unusable(const std::optional<StoredModelProblem>& problem) {
    if (!problem) return std::nullopt;
    return unusable(problem->what, problem->file, problem->reason);
}

// A correction kept in the settings record: what it is and its keys.
struct StoredInRecord {
    // False keeps the entry in the table but stops its keys from matching.
    bool used;
    const char* what;
    std::span<const char* const> keys;
};

constexpr std::array<const char*, 1> kScaleKeys{"pixels_per_inch"};

}  // namespace

std::string unreadable_settings_problem(const std::string& reason) {
    return kUnreadableRecord + reason;
}

bool is_unreadable_settings_problem(const std::string& problem) {
    // Searching backwards from position 0 can match only at the very start, so the same words
    // later in a line do not count.
    return problem.rfind(kUnreadableRecord, 0) == 0;
}

std::optional<std::string> broken_correction(const CameraCalibration& lens,
                                             const SpatialCalibration& spatial,
                                             std::span<const std::string> settings_problems,
                                             const std::filesystem::path& settings_file,
                                             CorrectionUse use) {
    // The stages with a model file of their own.
    if (use.lens)
        if (auto problem = unusable(LensStage::model_problem(lens))) return problem;
    if (use.spatial)
        if (auto problem = unusable(GridMapStage::model_problem(spatial))) return problem;
    // Those kept in the settings record, and the scale; the first line that
    // names one of their keys counts.
    const StoredInRecord in_record[] = {
        {use.perspective, PerspectiveStage::kStoredName, PerspectiveStage::kStoredKeys},
        {use.scale, "scale", kScaleKeys},
        {use.adjustment, AdjustmentStage::kStoredName, AdjustmentStage::kStoredKeys},
    };
    // The order of the lines decides, not that of the table: if a line on the scale comes before
    // one on the perspective and both are in use, the scale is reported.
    for (const std::string& problem : settings_problems) {
        // Tested before the key lookup, because this line stands for the loss of the whole record
        // and not for one key. A run that uses neither scale nor perspective does not stop here.
        if ((use.scale || use.perspective) && is_unreadable_settings_problem(problem)) {
            return unusable("scale and perspective correction", settings_file, problem,
                            "Set the scale and the perspective correction again, or put a "
                            "mended settings file in its place,");
        }
        // Lines whose key belongs to no correction in use are skipped, so unrelated settings
        // problems do not stop a run.
        const std::string key = problem_key(problem);
        for (const StoredInRecord& stored : in_record) {
            if (stored.used &&
                std::find(stored.keys.begin(), stored.keys.end(), key) != stored.keys.end())
                return unusable(stored.what, settings_file, problem);
        }
    }
    return std::nullopt;
}

}  // namespace orvelle
