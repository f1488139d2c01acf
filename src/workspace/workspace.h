#pragma once

#include <optional>

#include "export/drawing_export.h"
#include "settings/settings_record.h"
#include "workspace/run_job.h"
#include "workspace/run_result.h"

namespace orvelle {

// What one session works on, without a window: the settings record in force
// and the measure the last run's figures were taken at. The window keeps
// one; the command line and the bench build their jobs from a record the
// same way (run_job.h).
class Workspace {
  public:
    // Every stored key, as user_settings.json and the presets hold them.
    SettingsRecord settings = settings_defaults();

    // The drawing options the record gives (offset and per part off).
    DrawingOptions drawing() const { return drawing_options(settings); }

    // The last run's figures were measured at `at`; they are shown until
    // cleared.
    void measured(const MeasuredAt& at) { result_at_ = at; }
    void clear_result() { result_at_.reset(); }
    // Whether the figures shown are what an export at `now` writes; true
    // while none are shown.
    bool result_current(const MeasuredAt& now) const {
        return !result_at_ || figures_hold(*result_at_, now);
    }

  private:
    std::optional<MeasuredAt> result_at_;
};

}  // namespace orvelle
