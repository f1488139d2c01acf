#pragma once

#include <QCommandLineParser>

#include "settings/settings_record.h"

namespace orvelle::cli {

// --thickness T: inches, or with its unit ("3mm", "0.125in"), 0 to 2 inches;
// 0 when not given. Throws UsageError for anything else.
double thickness_option(const QCommandLineParser& parser);

}  // namespace orvelle::cli
