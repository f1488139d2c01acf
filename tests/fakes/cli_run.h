#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>

namespace orvelle::testing {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the command-line program at `program` with HOME at `home`, so its
// default config folder is the one the window uses there.
CliRun run_program(const QString& program, const QStringList& arguments,
                   const std::filesystem::path& home);

}  // namespace orvelle::testing
