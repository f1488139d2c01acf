#pragma once

#include <QCommandLineParser>

#include "processing/image_processor.h"
#include "settings/settings_record.h"

namespace orvelle::cli {

// --thickness T: inches, or with its unit ("3mm", "0.125in"), 0 to 2 inches;
// 0 when not given. Throws UsageError for anything else.
double thickness_option(const QCommandLineParser& parser);

// The processor a run uses: the stored scale and processing settings.
void configure(ImageProcessor& processor, const SettingsRecord& record);

}  // namespace orvelle::cli
