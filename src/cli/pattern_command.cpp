// orvelle-cli pattern checkerboard|charuco|perspective --paper letter|tabloid -o FILE.pdf
#include <exception>

#include "cli/command_parser.h"
#include "cli/commands.h"
#include "patterns/target_files.h"
#include "support/path_text.h"

namespace orvelle::cli {

// Needs nothing from the stores, so their parameter has no name. Every option is checked before
// write_target runs, and wrong usage therefore leaves no file behind.
int run_pattern(const Stores&, const QStringList& arguments) {
    CommandParser command("pattern");
    QCommandLineParser& parser = command.parser();
    parser.addPositionalArgument(
        "kind",
        "checkerboard or charuco (lens calibration), or perspective (the 16 x 10 inch rectangle, "
        "tabloid paper only).",
        "KIND");
    parser.addOption({"paper", "letter (8.5 x 11 inch, the default) or tabloid (11 x 17 inch).",
                      "PAPER", "letter"});
    parser.addOption({{"o", "output"}, "The PDF file to write.", "FILE"});
    if (!command.parse(arguments, 1, 1)) return kSuccess;

    const std::string kind_name = utf8(command.positional().front());
    // Left without a value because each branch below either sets it or throws.
    TargetKind kind;
    if (kind_name == "checkerboard") {
        kind = TargetKind::checkerboard;
    } else if (kind_name == "charuco") {
        kind = TargetKind::charuco;
    } else if (kind_name == "perspective") {
        kind = TargetKind::perspective;
    } else {
        throw UsageError("Unknown pattern " + kind_name +
                         " (checkerboard, charuco or perspective)");
    }
    // Gives "letter" when the option is absent, from the default set above.
    const std::string paper = utf8(parser.value("paper"));
    if (paper != "letter" && paper != "tabloid")
        throw UsageError("--paper must be letter or tabloid");
    // Since letter is the default, the perspective pattern needs --paper tabloid spelled out;
    // leaving the option away is refused here too.
    if (kind == TargetKind::perspective && paper != "tabloid")
        throw UsageError("The perspective pattern is printed on tabloid paper only");
    if (!parser.isSet("output")) throw UsageError("-o FILE is required");
    const std::string output = utf8(parser.value("output"));
    // An option given with an empty value still counts as set, so it needs this second test.
    if (output.empty()) throw UsageError("-o needs a file name");

    // Rethrown as StepFailed so that the message names the output file along with the reason.
    try {
        write_target(kind, paper, path_from_utf8(output));
    } catch (const std::exception& error) {
        throw StepFailed("Could not generate pattern " + output + ": " + error.what());
    }
    print_out("Pattern saved: " + output + "\n");
    return kSuccess;
}

}  // namespace orvelle::cli
