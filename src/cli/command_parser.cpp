/*
 * Wraps Qt's parser for one command, taking its description from the command table and turning
 * parse errors into UsageError, while help is printed here and reported as false.
 */
#include "cli/command_parser.h"

#include "cli/cli_context.h"
#include "cli/commands.h"

namespace orvelle::cli {

CommandParser::CommandParser(const QString& name) : name_(name) {
    const CliCommand* command = find_cli_command(name);
    parser_.setApplicationDescription(command ? QString::fromUtf8(command->description)
                                              : QString());
    parser_.addHelpOption();
    parser_.addPositionalArgument(name, "The command.", name);
}

bool CommandParser::parse(const QStringList& arguments, int min_positional, int max_positional) {
    QStringList full = arguments;
    // Qt takes the first entry as the program's name and skips it; without this the command name
    // would be lost and positional() would drop a real argument.
    full.prepend("orvelle-cli");
    if (!parser_.parse(full)) throw UsageError(utf8(parser_.errorText()));
    // Tested before the count, so help works with no photo given.
    if (parser_.isSet("help")) {
        print_out(utf8(parser_.helpText()));
        return false;
    }
    const auto count = positional().size();
    if (count < min_positional || (max_positional >= 0 && count > max_positional)) {
        throw UsageError(count < min_positional ? "Missing arguments for " + utf8(name_)
                                                : "Too many arguments for " + utf8(name_));
    }
    return true;
}

QStringList CommandParser::positional() const {
    QStringList arguments = parser_.positionalArguments();
    if (!arguments.isEmpty()) arguments.removeFirst();
    return arguments;
}

}  // namespace orvelle::cli
