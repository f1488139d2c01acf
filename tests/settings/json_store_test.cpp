/*
 * Checks the JSON store's writer and reader against Python's json module, whose four-space,
 * ASCII-only output the store must match byte for byte. The interpreter in ORVELLE_SYSTEM_PYTHON
 * works on files in a temporary directory: it rewrites what the store wrote, and it produces a
 * file for the store to read. The other tests cover failure, where unreadable files throw and a
 * refused write leaves the earlier file as it was.
 */
#include "support/json_store.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <stdexcept>

#include "fakes/temp_home.h"

namespace orvelle {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testing::read_file;
using testing::run_command;
using testing::TempDir;

// Python reads the file and writes it again; the bytes must not change.
std::string python_rewrite(const fs::path& file) {
    std::string output;
    // The script stands in single quotes for the shell, so its own strings use double quotes. The
    // path is appended bare and must hold no spaces. Opening as ASCII makes Python exit with an
    // error on a raw non-ASCII byte.
    const std::string command =
        std::string(ORVELLE_SYSTEM_PYTHON) +
        " -c 'import json,sys; sys.stdout.write(json.dumps(json.load(open(sys.argv[1], "
        "encoding=\"ascii\")), indent=4, ensure_ascii=True))' " +
        file.string();
    EXPECT_EQ(run_command(command, &output), 0) << output;
    return output;
}

void write_text(const fs::path& file, const std::string& text) {
    // Binary mode keeps the newlines as given, and the temporary stream closes at the end of the
    // statement, so the text is on disk when the caller reads it.
    std::ofstream(file, std::ios::binary) << text;
}

TEST(JsonStore, RealsAreWrittenAsPythonWritesThem) {
    // The values stand on both sides of Python's switch to exponent form: 0.0001 is written out
    // but 1e-05 is not, and 1e15 is written out but 1e+16 is not.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.1, "0.1"},
        {100.0, "100.0"},
        {1e-05, "1e-05"},
        {1e+16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {0.0001, "0.0001"},
        {-0.0, "-0.0"},
        {1.5e-07, "1.5e-07"},
        {123456789.125, "123456789.125"},
        {5e-324, "5e-324"},
        {1e22, "1e+22"},
        {-2.5, "-2.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(dump_store_json(Json(c.value)), c.text) << c.text;
    // Integers carry no ".0", unlike the real 100.0 above.
    EXPECT_EQ(dump_store_json(Json(7)), "7");
    EXPECT_EQ(dump_store_json(Json(-9)), "-9");
}

TEST(JsonStore, ByteIdenticalToPythonForNestedRecordsStringsAndManyReals) {
    TempDir dir;
    Json record = Json::object();
    record["scale_multiplier"] = 1.0;
    record["exposure"] = -9;
    record["pixels_per_inch"] = nullptr;
    record["perspective_matrix"] =
        Json::array({Json::array({1.0, 0.1, -3e-7}), Json::array({0.0, 1e16, 2.0}),
                     Json::array({1e-05, 1e15, 1.0})});
    record["empty_object"] = Json::object();
    record["empty_array"] = Json::array();
    record["flag"] = true;
    // An emoji needs a surrogate pair of escapes, and 0x7f, though ASCII, is escaped by Python as
    // well.
    record["names"] =
        Json::array({"Ωmega", "日本語", "😀 grin", "tab\there", "quote\" back\\ slash/",
                     std::string("\x01\x1f\x7f", 3), "plain"});
    record["Ärger 😀"] = "key with non-ASCII";
    // Random bit patterns cover every exponent range and digit count.
    std::mt19937_64 random(20240611);
    Json reals = Json::array();
    while (reals.size() < 3000) {
        // A draw whose exponent bits are all ones is infinite or NaN, which the store refuses, so
        // it is dropped and not counted.
        const double value = std::bit_cast<double>(random());
        if (std::isfinite(value)) reals.push_back(value);
    }
    // The lowest powers underflow to 0.0, the next give subnormals, and the top one, 1.2345e307,
    // is still finite.
    for (int i = -330; i <= 307; ++i) reals.push_back(std::pow(10.0, i) * 1.2345);
    record["reals"] = reals;

    const std::string ours = dump_store_json(record);
    // json.dumps adds no final newline, so the text must end with the brace.
    EXPECT_EQ(ours.back(), '}');
    for (unsigned char c : ours) ASSERT_LT(c, 0x80);
    const fs::path file = dir.path() / "record.json";
    write_json_store(file, record);
    EXPECT_EQ(read_file(file), ours);
    EXPECT_EQ(python_rewrite(file), ours);
    // And back: what Python wrote reads to the same value.
    EXPECT_EQ(read_json_store(file), record);
}

TEST(JsonStore, ReadsWhatPythonWrote) {
    TempDir dir;
    const fs::path file = dir.path() / "python.json";
    std::string output;
    ASSERT_EQ(run_command(
                  std::string(ORVELLE_SYSTEM_PYTHON) + " -c 'import json; open(\"" + file.string() +
                      "\", \"w\").write(json.dumps({\"Z\\u00e9\": [1, 2.0, 0.30000000000000004, "
                      "\"\\U0001f600\"], \"a\": None}, indent=4, ensure_ascii=True))'",
                  &output),
              0)
        << output;
    const Json value = read_json_store(file);
    EXPECT_EQ(value.begin().key(), "Zé");
    EXPECT_EQ(value["Zé"][3], "😀");
    // Writing it again must keep 2.0 a real and all seventeen digits of 0.30000000000000004.
    EXPECT_EQ(dump_store_json(value), read_file(file));
}

TEST(JsonStore, UnreadableFilesThrowReadableErrors) {
    TempDir dir;
    const struct {
        const char* name;
        const char* content;
    } cases[] = {{"truncated.json", "{\n    \"epsilon\": 0.0"},
                 {"empty.json", ""},
                 {"garbage.json", "not json"}};
    for (const auto& c : cases) {
        write_text(dir.path() / c.name, c.content);
        try {
            read_json_store(dir.path() / c.name);
            ADD_FAILURE() << c.name;
        } catch (const std::runtime_error& error) {
            // The message has to name the file, so that a user can tell which one is damaged.
            EXPECT_NE(std::string(error.what()).find(c.name), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(read_json_store(dir.path() / "missing.json"), std::runtime_error);
}

TEST(JsonStore, NonFiniteRealIsRefusedAndTheOldFileStays) {
    TempDir dir;
    const fs::path file = dir.path() / "store.json";
    write_json_store(file, Json{{"a", 1.0}});
    // The library's own dump would write null for these, losing the value silently, so the store
    // has to throw instead.
    EXPECT_THROW(write_json_store(file, Json{{"a", std::numeric_limits<double>::infinity()}}),
                 std::runtime_error);
    EXPECT_THROW(write_json_store(file, Json{{"a", std::nan("")}}), std::runtime_error);
    EXPECT_EQ(read_file(file), "{\n    \"a\": 1.0\n}");
}

}  // namespace
}  // namespace orvelle
