#pragma once

#include <QStringList>
#include <span>
#include <string>

#include "cli/cli_context.h"

namespace orvelle::cli {

// Each command takes its arguments with its own name first and returns the
// exit status. Wrong usage throws UsageError, a failure StepFailed. A new
// command is one function below and one row of the command table.
int run_lens(const Stores& stores, const QStringList& arguments);
int run_perspective(const Stores& stores, const QStringList& arguments);
int run_scale(const Stores& stores, const QStringList& arguments);
int run_trace(const Stores& stores, const QStringList& arguments);
int run_grid(const Stores& stores, const QStringList& arguments);
int run_status(const Stores& stores, const QStringList& arguments);
int run_pattern(const Stores& stores, const QStringList& arguments);
int run_inspect(const Stores& stores, const QStringList& arguments);

using CommandRun = int (*)(const Stores& stores, const QStringList& arguments);

// One command of orvelle-cli as the dispatcher and the help know it.
struct CliCommand {
    const char* name;
    // The usage after the program's options and the help's one-line summary;
    // either may go on over further lines ("\n").
    const char* usage;
    const char* summary;
    // What its own --help says of it.
    const char* description;
    CommandRun run;
};

// Every command, in the order the help lists them.
std::span<const CliCommand> cli_commands();

// The command of that name; nullptr for none.
const CliCommand* find_cli_command(const QString& name);

// The help's list of commands: usage and summary side by side, one command
// after the other.
std::string commands_help();

// What inspect returns beside kSuccess (every part passes) and kFailed
// (a photo or the drawing could not be used): a batch can be gated on them.
inline constexpr int kPartFailed = 3;    // a part fails or does not match its drawing
inline constexpr int kPartMarginal = 4;  // none fails, one is within only by the uncertainty

}  // namespace orvelle::cli
