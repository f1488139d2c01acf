#pragma once

#include <QStringList>
#include <filesystem>

#include "fakes/cli_run.h"

namespace orvelle::testing {

// Runs this build's command line with HOME at `home`, so its default config
// folder is the one the window uses there.
inline CliRun run_cli(const QStringList& arguments, const std::filesystem::path& home) {
    return run_program(ORVELLE_CLI, arguments, home);
}

inline QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace orvelle::testing
