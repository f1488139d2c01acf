#pragma once

#include <memory>
#include <optional>
#include <string>

#include "calibration/calibration.h"
#include "calibration/spatial_calibration.h"
#include "corrections/picture_history.h"
#include "export/dxf_exporter.h"
#include "processing/image_processor.h"
#include "processing/part_extraction.h"
#include "settings/settings_record.h"
#include "workspace/measured_run.h"
#include "workspace/run_result.h"

namespace orvelle {

// What one session works on, without a window: the settings record in force,
// the loaded correction models and engines, the current picture with the
// corrections it has been through, and the measure the last run's figures
// were taken at. The window keeps one; the command line and the bench build
// their jobs from a record the same way (run_job.h).
class Workspace {
  public:
    // Every stored key, as user_settings.json and the presets hold them.
    SettingsRecord settings = settings_defaults();

    // The lens and grid models of the config folder, the processor (which
    // holds the scale) and the line drawing writer over it; the front end
    // makes them, as it knows the folder. The processor outlives the writer.
    std::unique_ptr<CameraCalibration> lens;
    std::unique_ptr<ImageProcessor> processor;
    std::unique_ptr<DXFExporter> exporter;
    std::unique_ptr<SpatialCalibration> grid;

    // The current picture's file, what it has been through, and the
    // photograph it was imported from when it was.
    std::optional<std::string> picture;
    PictureHistory picture_history;
    std::optional<std::string> imported_from;

    // The last run: its contours (on the footprint when the part has a
    // height), the same as the silhouette showed them before any height
    // correction (an export at another thickness starts from them), its
    // closed binary picture, and its figures as the dimensions panel shows
    // them.
    std::optional<SubpixelContourList> contours;
    std::optional<Extraction> silhouette;
    std::optional<cv::Mat> binary;
    std::optional<MeasuredRun> figures;

    // The last run's figures were measured at `at`; they are shown until
    // the run is cleared.
    void measured(const MeasuredAt& at) { result_at_ = at; }
    void clear_result() {
        contours.reset();
        silhouette.reset();
        binary.reset();
        figures.reset();
        result_at_.reset();
    }
    // Whether the figures shown are what an export at `now` writes; true
    // while none are shown.
    bool result_current(const MeasuredAt& now) const {
        return !result_at_ || figures_hold(*result_at_, now);
    }

  private:
    std::optional<MeasuredAt> result_at_;
};

}  // namespace orvelle
