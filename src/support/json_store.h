#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace orvelle {

// The text form of every store: what Python's
// json.dumps(value, indent=4, ensure_ascii=True) writes for the same value
// (4-space indent, key order kept, ASCII with \u escapes, reals in their
// shortest round-trip form with ".0" on whole values, no final newline).
// Throws std::runtime_error for a non-finite real, which JSON cannot hold.
std::string dump_store_json(const nlohmann::ordered_json& value);

// Writes the value whole through a temporary file beside `path`, so a failed
// write leaves the previous file intact. Throws std::runtime_error.
void write_json_store(const std::filesystem::path& path, const nlohmann::ordered_json& value);

// Deeper than any store we write; a deeper file is refused before parsing.
inline constexpr int kMaxStoreNesting = 64;

// Reads and parses a store. Throws std::runtime_error naming the file when it
// is not a regular file (never opening a named pipe), cannot be read, is not valid JSON or nests
// arrays and objects deeper than kMaxStoreNesting levels.
nlohmann::ordered_json read_json_store(const std::filesystem::path& path);

}  // namespace orvelle
