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
int run_inspect(const Stores& stores, const QStringList& arguments);

// What inspect returns beside kSuccess (every part passes) and kFailed
// (a photo or the drawing could not be used): a batch can be gated on them.
inline constexpr int kPartFailed = 3;    // a part fails or does not match its drawing
inline constexpr int kPartMarginal = 4;  // none fails, one is within only by the uncertainty

}  // namespace orvelle::cli
