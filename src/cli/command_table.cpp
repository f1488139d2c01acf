/*
 * Keeps the commands as rows of one constant table, from which both the lookup and the help text
 * are made. A name found there gives a pointer to its row, with the function to run and the
 * description for the command's own help. The list of commands comes from splitting each row's
 * usage and summary into lines and pairing them in two columns.
 */
#include <QString>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace orvelle::cli {

namespace {

// Row order is help order, and a continued usage line brings its own indent, as inspect's second
// line does.
const CliCommand kCommands[] = {
    {"lens", "lens PHOTO...", "lens calibration from board photos",
     "Lens calibration from photographs of a printed checkerboard or "
     "ChArUco board; writes camera_calibration.json in the config folder.",
     run_lens},
    {"perspective", "perspective --corners C --size WxH PHOTO",
     "perspective correction from a rectangle",
     "Perspective correction and scale from a rectangle of known size; "
     "stored in user_settings.json.",
     run_perspective},
    {"scale", "scale --corners C --size WxH PHOTO", "scale from a rectangle",
     "Scale from a rectangle of known size; stored in user_settings.json.", run_scale},
    {"trace", "trace PHOTO... -o OUT [--json]", "outline drawings of parts",
     "Traces each photo with the stored corrections and settings and writes "
     "its outline as a DXF drawing in inches or millimetres.",
     run_trace},
    {"grid", "grid --spacing S PHOTO", "spatial grid calibration",
     "Spatial grid calibration from a photo of the printed grid; writes "
     "spatial_calibration.npz in the config folder.",
     run_grid},
    {"inspect", "inspect PHOTO... --reference REF.dxf\n        --tolerance T [-o REPORT.pdf]",
     "a part against its drawing: deviations\nand verdicts (exit 3 fail, 4 marginal)",
     "Traces each photo and compares the part with its reference drawing: "
     "the drawing laid on the part (any place, angle or side up), the "
     "deviation of every feature and a verdict against the tolerance.\n"
     "Exit status: 0 when every part passes, 3 when one fails or does not "
     "match the drawing, 4 when none fails but one is marginal (within "
     "tolerance by less than the measurement's uncertainty), 1 on errors, 2 "
     "on wrong usage.",
     run_inspect},
    {"status", "status [--json]", "calibration status",
     "The calibration status of the config folder.", run_status},
    {"pattern", "pattern KIND [--paper P] -o FILE.pdf",
     "printable target (checkerboard, charuco,\nperspective)",
     "Writes a printable calibration target as a one-page PDF, the same as "
     "the window's Calibration menu.",
     run_pattern},
};

// Where the summaries start, after the indent and the usage.
constexpr std::size_t kUsageWidth = 47;

// Empty text gives no lines, and a newline at the very end adds no empty one.
std::vector<std::string> lines_of(const char* text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

std::span<const CliCommand> cli_commands() { return kCommands; }

const CliCommand* find_cli_command(const QString& name) {
    // The match is exact, case included, so "Lens" finds nothing. Rows have static storage, so the
    // pointer stays valid for the whole run.
    for (const CliCommand& command : kCommands) {
        if (name == QLatin1String(command.name)) return &command;
    }
    return nullptr;
}

std::string commands_help() {
    std::string help;
    for (const CliCommand& command : kCommands) {
        const std::vector<std::string> usage = lines_of(command.usage);
        const std::vector<std::string> summary = lines_of(command.summary);
        // The longer column sets the number of lines: pattern has one usage line and two summary
        // lines, so its second line starts with the indent alone.
        for (std::size_t i = 0; i < std::max(usage.size(), summary.size()); ++i) {
            std::string line = "  " + (i < usage.size() ? usage[i] : std::string());
            if (i < summary.size()) {
                // Pads to 49 characters, so the 15 of "  lens PHOTO..." get 34 spaces. A line
                // already 49 or longer gets one space instead, since resizing to 49 alone would
                // cut it or run it into the summary.
                line.resize(std::max(line.size() + 1, 2 + kUsageWidth), ' ');
                line += summary[i];
            }
            help += line + "\n";
        }
    }
    return help;
}

}  // namespace orvelle::cli
