// orvelle-cli: the program's engines and stores from the command line.
#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <exception>
#include <filesystem>
#include <string>

#include "cli/cli_context.h"
#include "cli/commands.h"
#include "cli/process_arguments.h"
#include "support/diagnostics.h"
#include "support/working_folder.h"

namespace {

using namespace orvelle::cli;
namespace fs = std::filesystem;

const char* const kHelp =
    "Usage: orvelle-cli [--config DIR] COMMAND [options] [arguments]\n"
    "\n"
    "Turns photographs of flat parts on a backlit board into DXF or SVG drawings in\n"
    "inches or millimetres, with the same calibrations and settings as the Orvelle\n"
    "window.\n"
    "\n"
    "Commands:\n"
    "  lens PHOTO...                                  lens calibration from board photos\n"
    "  perspective --corners C --size WxH PHOTO       perspective correction from a rectangle\n"
    "  scale --corners C --size WxH PHOTO             scale from a rectangle\n"
    "  trace PHOTO... -o OUT [--json]                 outline drawings of parts\n"
    "  grid --spacing S PHOTO                         spatial grid calibration\n"
    "  inspect PHOTO... --reference REF.dxf           a part against its drawing: deviations\n"
    "          --tolerance T [-o REPORT.pdf]          and verdicts (exit 3 fail, 4 marginal)\n"
    "  status [--json]                                calibration status\n"
    "  pattern KIND [--paper P] -o FILE.pdf           printable target (checkerboard, charuco,\n"
    "                                                 perspective)\n"
    "\n"
    "Options:\n"
    "  --config DIR   the config folder (default: Documents/Orvelle/config in the home folder)\n"
    "  -h, --help     this help; 'orvelle-cli COMMAND --help' for a command's options\n"
    "  -v, --version  the version\n"
    "\n"
    "Exit status: 0 on success, 1 when a photo or a step failed, 2 on wrong usage;\n"
    "inspect: 3 when a part fails or does not match its drawing, 4 when one is marginal.\n";

using Command = int (*)(const Stores&, const QStringList&);

Command find_command(const QString& name) {
    if (name == "lens") return run_lens;
    if (name == "perspective") return run_perspective;
    if (name == "scale") return run_scale;
    if (name == "trace") return run_trace;
    if (name == "grid") return run_grid;
    if (name == "status") return run_status;
    if (name == "pattern") return run_pattern;
    if (name == "inspect") return run_inspect;
    return nullptr;
}

// The program's own config folder, made as the program makes it.
fs::path default_config_folder() {
    const fs::path folder = orvelle::working_folder_in(fs::path(utf8(QDir::homePath()))).config_dir;
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    return folder;
}

int run(const QStringList& arguments) {
    std::optional<fs::path> config;
    qsizetype next = 1;
    while (next < arguments.size() && arguments[next].startsWith('-')) {
        const QString option = arguments[next];
        if (option == "-h" || option == "--help") {
            print_out(kHelp);
            return kSuccess;
        }
        if (option == "-v" || option == "--version") {
            print_out("orvelle-cli " + utf8(QCoreApplication::applicationVersion()) + "\n");
            return kSuccess;
        }
        if (option == "--config" && next + 1 < arguments.size()) {
            config = fs::path(utf8(arguments[next + 1]));
            next += 2;
        } else if (option.startsWith("--config=")) {
            config = fs::path(utf8(option.mid(9)));
            next += 1;
        } else if (option == "--config") {
            throw UsageError("--config needs a folder");
        } else {
            throw UsageError("Unknown option " + utf8(option));
        }
    }
    if (next >= arguments.size()) throw UsageError("No command given");
    const Command command = find_command(arguments[next]);
    if (command == nullptr) throw UsageError("Unknown command " + utf8(arguments[next]));
    if (config && config->empty()) throw UsageError("--config needs a folder");
    const Stores stores{config ? *config : default_config_folder()};
    return command(stores, arguments.mid(next));
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("orvelle-cli");
    QCoreApplication::setApplicationVersion(ORVELLE_VERSION);
    // Engine diagnostics must not mix with the reports and JSON on standard output.
    orvelle::send_diagnostics_to(stderr);
    try {
        return run(process_arguments(argc, argv));
    } catch (const UsageError& error) {
        print_error(std::string("orvelle-cli: ") + error.what());
        print_error("Try 'orvelle-cli --help'.");
        return kWrongUsage;
    } catch (const std::exception& error) {
        print_error(std::string("orvelle-cli: ") + error.what());
        return kFailed;
    }
}
