/*
 * Settles where and how a trace's drawings are written. refuse_other_format checks a name against
 * the chosen style, and refuse_clashing_outputs expands each drawing into the files it stands for
 * and compares these with the photos, the config folder and one another. Both look only at paths
 * and the folders on disk, write nothing and report by throwing UsageError. keep_drawing_style is
 * the one function here that changes a file: it reads the preferences, sets one key and writes
 * them back.
 */
#include "cli/trace_outputs.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "cli/cli_context.h"
#include "export/drawing_formats.h"
#include "support/json_store.h"
#include "support/path_text.h"
#include "support/text_case.h"

namespace orvelle::cli {

namespace fs = std::filesystem;

namespace {

const char* style_name(DrawingStyle style) { return drawing_format(style).key; }

fs::path folder_of(const fs::path& file) {
    // A bare name such as "plan.dxf" has an empty parent, which cannot be listed or compared as a
    // folder, so "." stands in for it.
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// Existing files by their identity (hard links too), others by their
// resolved name.
bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error)) {
        const bool same = fs::equivalent(a, b, error);
        // When equivalent itself fails, the names decide below.
        if (!error) return same;
    }
    // Resolves whatever part of the path exists and tidies the rest, so "out/./a.dxf" and
    // "out/a.dxf" match before either file is there. A path that cannot be resolved counts as
    // different.
    std::error_code a_error, b_error;
    const fs::path resolved_a = fs::weakly_canonical(a, a_error);
    const fs::path resolved_b = fs::weakly_canonical(b, b_error);
    return !a_error && !b_error && resolved_a == resolved_b;
}

// The files a drawing writes. Part drawings are numbered by what the photo
// holds, so those already in the folder (a link among them may point
// anywhere) stand for them, and the first stands for the folder.
std::vector<fs::path> written_files(const fs::path& drawing, bool per_part) {
    if (!per_part) return {drawing};
    const std::string name = utf8_of(drawing);
    // Listed even when no such file exists yet, so the result is never empty and the folder gets
    // checked on a first run too.
    std::vector<fs::path> files{path_from_utf8(part_file_name(name, 1))};
    // A folder that is missing or cannot be read ends the loop through the error code instead of
    // throwing, leaving the entries found so far.
    std::error_code error;
    for (fs::directory_iterator it(folder_of(drawing), error), end; !error && it != end;
         it.increment(error)) {
        // The first name is skipped here because it is already in the list; a second entry would
        // make refuse_clashing_outputs report the file as clashing with itself.
        if (is_part_file_name(name, it->path().filename()) &&
            it->path().filename() != files.front().filename()) {
            files.push_back(it->path());
        }
    }
    return files;
}

std::string quoted(const fs::path& path) { return "\"" + utf8_of(path) + "\""; }

}  // namespace

std::vector<fs::path> drawing_folders(const std::vector<fs::path>& drawings) {
    std::vector<fs::path> folders;
    for (const fs::path& drawing : drawings) {
        const fs::path folder = folder_of(drawing);
        // Keeps the order of first appearance: a/1.dxf, b/2.dxf, a/3.dxf give a, b.
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

const char* drawing_extension(DrawingStyle style) { return drawing_format(style).extension; }

void keep_drawing_style(const Stores& stores, DrawingStyle style) {
    // Lives to the end of the function and so spans reading, changing and writing; the three
    // belong together, as the write puts back everything that was read.
    const StoreWrite lock(stores);
    const std::string failed =
        "Could not store the default style in " + utf8_of(stores.prefs_file()) + ": ";
    try {
        nlohmann::ordered_json prefs = nlohmann::ordered_json::object();
        std::error_code missing;
        // An existing file is read first so that its other keys survive the write; without one,
        // the empty object becomes the new file.
        if (fs::exists(stores.prefs_file(), missing)) prefs = read_json_store(stores.prefs_file());
        // Must precede the assignment: on a JSON null, operator[] would quietly make an object,
        // and on an array it would throw the library's own type error.
        if (!prefs.is_object()) throw StepFailed(failed + "the file holds no JSON object");
        prefs["drawing_type"] = drawing_format(style).key;
        write_json_store(stores.prefs_file(), prefs);
    } catch (const StepFailed&) {
        // Passed on as it is, so that the message thrown above does not get the prefix twice.
        throw;
    } catch (const std::exception& error) {
        throw StepFailed(failed + error.what());
    }
}

void refuse_other_format(const fs::path& drawing, DrawingStyle style) {
    const std::string own = drawing_extension(style);
    // svg is checked against the extension of lines, every other style against that of svg.
    const std::string other =
        drawing_extension(style == DrawingStyle::svg ? DrawingStyle::lines : DrawingStyle::svg);
    // Both sides are upper-cased, so with a style that writes ".dxf", "plan.SVG" is refused just
    // like "plan.svg".
    const std::string given = to_upper_ascii(utf8_of(drawing.extension()));
    if (given != to_upper_ascii(other)) return;
    throw UsageError("--style " + std::string(style_name(style)) + " writes " + own +
                     " files, not " + other + ": " + quoted(drawing) + " would hold the wrong " +
                     "format; name it " + own + " or choose the other style");
}

void refuse_clashing_outputs(const std::vector<fs::path>& photos,
                             const std::vector<fs::path>& drawings, bool per_part,
                             const fs::path& config_dir) {
    // Files that have passed all checks so far. Each new file is compared with these only, so
    // every pair is checked once.
    std::vector<fs::path> written;
    for (const fs::path& drawing : drawings) {
        for (const fs::path& file : written_files(drawing, per_part)) {
            for (const fs::path& photo : photos) {
                if (same_file(file, photo)) {
                    throw UsageError("The drawing " + quoted(file) + " would replace the photo " +
                                     quoted(photo) + "; choose another -o");
                }
            }
            std::error_code error;
            // The file is resolved before its folder is taken: a link out/plan.dxf that points
            // into the config folder would be written there, though its own folder is out.
            const fs::path resolved = fs::weakly_canonical(file, error);
            if (same_file(folder_of(resolved), config_dir)) {
                throw UsageError("The drawing " + quoted(file) +
                                 " would be written into the config folder as " +
                                 quoted(config_dir / resolved.filename()) + "; choose another -o");
            }
            for (const fs::path& earlier : written) {
                if (same_file(file, earlier)) {
                    throw UsageError("The drawings " + quoted(earlier) + " and " + quoted(file) +
                                     " would be the same file; choose another -o");
                }
            }
            // Added only after the comparison above, or the file would match itself.
            written.push_back(file);
        }
    }
}

}  // namespace orvelle::cli
