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

// Ends at the heading because run puts the text of commands_help() between this and kHelpTail.
const char* const kHelpHead =
    "Usage: orvelle-cli [--config DIR] COMMAND [options] [arguments]\n"
    "\n"
    "Turns photographs of flat parts on a backlit board into DXF or SVG drawings in\n"
    "inches or millimetres, with the same calibrations and settings as the Orvelle\n"
    "window.\n"
    "\n"
    "Commands:\n";

// The exit numbers are spelled out here by hand, so they have to be kept in step with the
// constants the commands return.
const char* const kHelpTail =
    "\n"
    "Options:\n"
    "  --config DIR   the config folder (default: Documents/Orvelle/config in the home folder)\n"
    "  -h, --help     this help; 'orvelle-cli COMMAND --help' for a command's options\n"
    "  -v, --version  the version\n"
    "\n"
    "Exit status: 0 on success, 1 when a photo or a step failed, 2 on wrong usage;\n"
    "inspect: 3 when a part fails or does not match its drawing, 4 when one is marginal.\n";

// The program's own config folder, made as the program makes it.
fs::path default_config_folder() {
    const fs::path folder = orvelle::working_folder_in(fs::path(utf8(QDir::homePath()))).config_dir;
    std::error_code ignored;
    // A folder that cannot be made is not reported here; its path is returned all the same.
    fs::create_directories(folder, ignored);
    return folder;
}

// Reads the options in front of the command and leaves the rest to the command. With "--config D
// grid --spacing 1 p.jpg", `next` goes from 1 to 3 and run_grid gets "grid --spacing 1 p.jpg".
int run(const QStringList& arguments) {
    std::optional<fs::path> config;
    qsizetype next = 1;
    while (next < arguments.size() && arguments[next].startsWith('-')) {
        const QString option = arguments[next];
        // Help and version return at once, so later arguments are not checked.
        if (option == "-h" || option == "--help") {
            print_out(kHelpHead + commands_help() + kHelpTail);
            return kSuccess;
        }
        if (option == "-v" || option == "--version") {
            print_out("orvelle-cli " + utf8(QCoreApplication::applicationVersion()) + "\n");
            return kSuccess;
        }
        // Takes the next argument as the folder even if it starts with a dash. A --config at the
        // very end falls through to the error below.
        if (option == "--config" && next + 1 < arguments.size()) {
            config = fs::path(utf8(arguments[next + 1]));
            next += 2;
        } else if (option.startsWith("--config=")) {
            // 9 is the length of "--config=".
            config = fs::path(utf8(option.mid(9)));
            next += 1;
        } else if (option == "--config") {
            throw UsageError("--config needs a folder");
        } else {
            throw UsageError("Unknown option " + utf8(option));
        }
    }
    if (next >= arguments.size()) throw UsageError("No command given");
    const CliCommand* command = find_cli_command(arguments[next]);
    if (command == nullptr) throw UsageError("Unknown command " + utf8(arguments[next]));
    // Catches "--config=" with nothing after it, which must not pass for the default folder.
    if (config && config->empty()) throw UsageError("--config needs a folder");
    // The default folder is made only when no --config was given.
    const Stores stores{config ? *config : default_config_folder()};
    // The command's name stays first in the list.
    return command->run(stores, arguments.mid(next));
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
