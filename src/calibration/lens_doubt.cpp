/*
 * Reads the warnings out of a lens record's quality once, then words their short names as a brief
 * note or a full sentence.
 */
#include "calibration/lens_doubt.h"

#include "calibration/quality_report.h"
#include "support/path_text.h"

namespace orvelle {

namespace {

std::string joined_names(const LensDoubts& doubts) {
    std::string text;
    // The comma goes in only once text has content, so "a" and "b" give "a, b".
    for (const std::string& name : doubts.names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

LensDoubts lens_doubts(const CameraCalibration& lens) {
    if (!lens.is_calibrated() || !lens.quality) return {};
    return {quality_warnings(*lens.quality), warning_names(*lens.quality)};
}

std::string lens_doubt_note(const LensDoubts& doubts) {
    return doubts.empty() ? "" : "lens in doubt: " + joined_names(doubts);
}

// Doesn't check for empty doubts, which would leave bare brackets; test doubts.empty() first.
std::string lens_doubt_line(const std::filesystem::path& file, const LensDoubts& doubts) {
    return "The lens calibration " + utf8_of(file) + " carries warnings (" + joined_names(doubts) +
           "): sizes measured through it may be off; calibrate the lens again (status lists "
           "what to do)";
}

}  // namespace orvelle
