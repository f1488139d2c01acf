#include "support/json_store.h"

#include <cmath>
#include <stdexcept>
#include <string_view>

#include "support/atomic_file.h"
#include "support/file_kind.h"
#include "support/number_format.h"

namespace orvelle {

namespace {

using Json = nlohmann::ordered_json;

void indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth) * 4, ' '); }

void append_string(std::string& out, const std::string& text) {
    // nlohmann's ASCII escaping matches Python's: lower-case \u hex, surrogate
    // pairs above the basic plane, \" \\ \b \f \n \r \t, \u007f for DEL.
    out += Json(text).dump(-1, ' ', true);
}

void append_value(std::string& out, const Json& value, int depth) {
    switch (value.type()) {
        case Json::value_t::object: {
            if (value.empty()) {
                out += "{}";
                return;
            }
            out += "{\n";
            bool first = true;
            for (const auto& [key, item] : value.items()) {
                if (!first) out += ",\n";
                first = false;
                indent(out, depth + 1);
                append_string(out, key);
                out += ": ";
                append_value(out, item, depth + 1);
            }
            out += '\n';
            indent(out, depth);
            out += '}';
            return;
        }
        case Json::value_t::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += "[\n";
            bool first = true;
            for (const Json& item : value) {
                if (!first) out += ",\n";
                first = false;
                indent(out, depth + 1);
                append_value(out, item, depth + 1);
            }
            out += '\n';
            indent(out, depth);
            out += ']';
            return;
        }
        case Json::value_t::string:
            append_string(out, value.get_ref<const std::string&>());
            return;
        case Json::value_t::number_float: {
            // nlohmann prints reals from 1e15 on in exponent form and its
            // Grisu2 output is not always the shortest; Python's repr is.
            const double real = value.get<double>();
            if (!std::isfinite(real))
                throw std::runtime_error("a non-finite number cannot be stored");
            out += format_shortest(real);
            return;
        }
        default:  // integers, booleans, null
            out += value.dump();
            return;
    }
}

// Refuses text whose arrays and objects nest deeper than the stores ever do,
// before the parser builds a tree: copying or printing a tree nested many
// thousands of levels deep recurses once per level and overflows the stack.
void check_nesting(std::string_view text, const std::filesystem::path& path) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;  // the escaped character cannot end the string
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxStoreNesting) {
                throw std::runtime_error(path.filename().string() +
                                         ": arrays and objects nest deeper than " +
                                         std::to_string(kMaxStoreNesting) + " levels");
            }
        } else if (c == ']' || c == '}') {
            --depth;  // unbalanced text is the parser's to report
        }
    }
}

}  // namespace

std::string dump_store_json(const nlohmann::ordered_json& value) {
    std::string out;
    out.reserve(1024);
    append_value(out, value, 0);
    return out;
}

void write_json_store(const std::filesystem::path& path, const nlohmann::ordered_json& value) {
    write_file_atomically(path, dump_store_json(value));
}

nlohmann::ordered_json read_json_store(const std::filesystem::path& path) {
    const std::string text = read_regular_store(path);
    check_nesting(text, path);
    try {
        return Json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error(path.filename().string() + ": " + error.what());
    }
}

}  // namespace orvelle
