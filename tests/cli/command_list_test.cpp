// The help lists every command the program has, and each name runs its own
// command.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "cli/cli_run.h"
#include "fakes/temp_home.h"

namespace orvelle::testing {
namespace {

// The commands of orvelle-cli, each with a word its own help prints.
struct KnownCommand {
    const char* name;
    const char* own_option;
};
const KnownCommand kKnown[] = {
    {"lens", "PHOTO"},    {"perspective", "--corners"}, {"scale", "--corners"},
    {"trace", "--json"},  {"grid", "--spacing"},        {"inspect", "--reference"},
    {"status", "--json"}, {"pattern", "--paper"},
};

// The first word of every line of the help's command list.
std::set<std::string> listed_commands(const std::string& help) {
    std::set<std::string> names;
    std::istringstream in(help.substr(help.find("Commands:\n") + 10));
    const std::regex row("^  ([a-z]+) .*");
    for (std::string line; std::getline(in, line) && !line.empty();) {
        std::smatch match;
        if (std::regex_match(line, match, row)) names.insert(match[1]);
    }
    return names;
}

TEST(CommandList, HelpListsEveryCommandAndEachNameRunsItsOwn) {
    TempHome home;
    const CliRun help = run_cli({"--help"}, home.path());
    ASSERT_EQ(help.status, 0) << help.err;
    std::set<std::string> expected;
    for (const KnownCommand& command : kKnown) expected.insert(command.name);
    EXPECT_EQ(listed_commands(help.out), expected) << help.out;
    // Every summary starts in the same column, continuation lines too.
    std::istringstream in(help.out.substr(help.out.find("Commands:\n") + 10));
    for (std::string line; std::getline(in, line) && !line.empty();) {
        ASSERT_GT(line.size(), 49u) << line;
        EXPECT_EQ(line[47], ' ') << line;
        EXPECT_NE(line[49], ' ') << line;
    }

    for (const KnownCommand& command : kKnown) {
        const CliRun own = run_cli({command.name, "--help"}, home.path());
        EXPECT_EQ(own.status, 0) << command.name << ": " << own.err;
        EXPECT_NE(own.out.find(std::string("orvelle-cli [options] ") + command.name),
                  std::string::npos)
            << own.out;
        EXPECT_NE(own.out.find(command.own_option), std::string::npos) << own.out;
    }
    const CliRun unknown = run_cli({"lense"}, home.path());
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("Unknown command lense"), std::string::npos) << unknown.err;
}

}  // namespace
}  // namespace orvelle::testing
