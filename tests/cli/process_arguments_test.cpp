// Arguments keep their bytes: a file name from an old Latin-1 disk is the
// file it names, however Qt would have read it.
#include "cli/process_arguments.h"

#include <gtest/gtest.h>

#include <string>

namespace orvelle::cli {
namespace {

#ifndef _WIN32

// On Windows the arguments come from Qt as UTF-16 and need no escapes.
TEST(ProcessArguments, EveryByteComesBackAsItWasGiven) {
    const struct {
        const char* name;
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"ascii", "plate.png", true},
        {"utf8", "Jos\xC3\xA9/\xE2\x80\x9Cplate\xE2\x80\x9D \xF0\x9F\x94\xA9.png", true},
        {"latin1", "plat\xE9.png", false},
        {"latin1 at the end", "caf\xE9", false},
        {"cut sequence", "a\xE2\x80", false},
        {"overlong slash",
         "a\xC0\xAF"
         "b",
         false},
        {"surrogate half", "\xED\xA0\x80x", false},
        {"above the last code point", "\xF4\x90\x80\x80", false},
        {"every high byte", std::string("\x80\x9F\xA0\xBF\xC1\xF5\xFF"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string given = c.bytes;
        char program[] = "orvelle-cli";
        char* argv[] = {program, given.data()};
        const QStringList arguments = process_arguments(2, argv);
        ASSERT_EQ(arguments.size(), 2);
        EXPECT_EQ(argument_bytes(arguments[1]), c.bytes);
        EXPECT_EQ(has_bytes_of_no_utf8(arguments[1]), !c.utf8);
        // Valid UTF-8 reads as the text it is.
        if (c.utf8) {
            EXPECT_EQ(arguments[1], QString::fromUtf8(c.bytes.c_str()));
        }
    }
}

#endif

}  // namespace
}  // namespace orvelle::cli
