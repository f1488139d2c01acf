/*
 * Joins the loaded lens and grid models with the stored settings. Two checks throw StepFailed
 * before a run relies on a broken correction or a scale that does not fit. The rest works out
 * which corrections a capture gets and where the camera stands for a part of some thickness. The
 * scale check and the camera lookup both go through capture_corrections with default stages, so
 * they judge the same chain a plain capture gets.
 */
#include "cli/correction_models.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "corrections/picture_history.h"
#include "photo/photo_pipeline.h"
#include "settings/scale_origin.h"
#include "support/file_kind.h"
#include "support/path_text.h"
#include "workspace/run_job.h"

namespace orvelle::cli {

void require_usable_corrections(const CorrectionModels& models, const Stores& stores,
                                std::span<const std::string> settings_problems, CorrectionUse use) {
    if (const auto problem = broken_correction(models.lens, models.spatial, settings_problems,
                                               stores.settings_file(), use)) {
        throw StepFailed(*problem);
    }
}

void require_fitting_scale(const CorrectionModels& models, const Stores& stores,
                           const SettingsRecord& record) {
    // An unset or zero scale passes, as there is nothing to compare; callers have to deal with a
    // missing scale themselves.
    if (!record.pixels_per_inch || *record.pixels_per_inch == 0.0) return;
    const Corrections corrections = capture_corrections(models, record, ChainStages{});
    const std::optional<cv::Size> warp =
        corrections.perspective ? std::optional(corrections.perspective->size) : std::nullopt;
    const ScaleBasis basis =
        stored_scale_basis(stored_prefs(stores), stored_scale_source(stores, record), warp,
                           models.lens.is_calibrated());
    // The photos go through the chain, so what they went through is known;
    // their size only counts for a history that is not.
    const auto mismatch =
        scale_problem(basis, capture_history(corrections), cv::Size(), record.pixels_per_inch);
    if (!mismatch) return;
    std::string text = *mismatch;
    // The file's state is added only when the scale counts on a lens and none is loaded. Without a
    // reason from not_a_regular_file the text says "not loaded".
    if (basis.lens && !models.lens.is_calibrated()) {
        const auto what = not_a_regular_file(models.lens.calibration_file());
        text += "\nThe lens calibration " + utf8_of(models.lens.calibration_file()) + " is " +
                what.value_or("not loaded") + ".";
    }
    throw StepFailed(text +
                     "\nMeasured with it, the drawing's sizes would be wrong: restore the lens "
                     "calibration or measure the scale again.");
}

StoredCamera stored_camera(const CorrectionModels& models, const Stores& stores,
                           const SettingsRecord& record) {
    const nlohmann::ordered_json prefs = stored_prefs(stores);
    // Preferences that are no object, or lack the key, end up as a scale measured without the
    // warp.
    const auto assumes = prefs.is_object() ? prefs.find("scale_assumes") : prefs.end();
    const bool warped_scale =
        assumes != prefs.end() && assumes->is_object() && assumes->value("perspective", false);
    // The rectangle counts only for a scale measured without the warp; otherwise the camera comes
    // from the perspective correction and no homography is returned.
    if (const std::optional<cv::Matx33d> rectangle = stored_scale_rectangle(prefs);
        rectangle && !warped_scale) {
        return {camera_from_rectangle(&models.lens, *rectangle), rectangle};
    }
    return {camera_from_corrections(&models.lens,
                                    capture_corrections(models, record, ChainStages{}).perspective,
                                    record.perspective_px_per_inch),
            std::nullopt};
}

Corrections capture_corrections(const CorrectionModels& models, const SettingsRecord& record,
                                ChainStages stages) {
    return build_corrections(&models.lens, &models.spatial, record, stages);
}

std::optional<PartHeight> stored_part_height(const CorrectionModels& models, const Stores& stores,
                                             const SettingsRecord& record, double thickness) {
    // Written as a negation so that NaN is turned away along with zero and negative values.
    if (!(thickness > 0)) return std::nullopt;
    const StoredCamera camera = stored_camera(models, stores, record);
    // Has to come before the return, which dereferences the position without a test of its own.
    if (const auto problem = thickness_problem(thickness, camera.placement))
        throw StepFailed(*problem);
    return PartHeight{thickness, *camera.placement.position, camera.board_to_picture};
}

}  // namespace orvelle::cli
