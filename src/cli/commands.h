#pragma once

#include <QStringList>

#include "cli/cli_context.h"

namespace orvelle::cli {

// Each command takes its arguments with its own name first and returns the
// exit status. Wrong usage throws UsageError, a failure StepFailed.
int run_lens(const Stores& stores, const QStringList& arguments);
int run_perspective(const Stores& stores, const QStringList& arguments);
int run_scale(const Stores& stores, const QStringList& arguments);
int run_trace(const Stores& stores, const QStringList& arguments);
int run_grid(const Stores& stores, const QStringList& arguments);
int run_status(const Stores& stores, const QStringList& arguments);
int run_pattern(const Stores& stores, const QStringList& arguments);

}  // namespace orvelle::cli
