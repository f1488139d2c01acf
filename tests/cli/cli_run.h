#pragma once

#include <QStringList>
#include <filesystem>
#include <string>

namespace orvelle::testing {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the command line with HOME at `home`, so its default config folder
// is the one the window uses there.
CliRun run_cli(const QStringList& arguments, const std::filesystem::path& home);

inline QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace orvelle::testing
