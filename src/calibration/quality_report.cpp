/*
 * Puts a calibration's quality figures into words, as a full report, as warnings with advice and
 * as short notices. quality_report_lines gathers the single-line builders and the warnings in
 * reading order, and quality_report joins the result into one text. The long warnings and their
 * short names are built by separate functions that test the same limits, so a change to one has to
 * be made in the other. replacement_notice stands apart and compares two calibrations.
 */
#include "calibration/quality_report.h"

#include <cmath>

#include "support/number_format.h"

namespace orvelle {

namespace {

// The separator goes before a name once there is text, so "a" and "b" give "a, b" and an empty
// list gives an empty string.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// A typical error within the limit whose spread still reaches well past it.
bool may_exceed_limit(const CalibrationQuality& quality) {
    // An estimate of 0.40 px with an upper figure of 0.70 px qualifies. One of 0.60 px does not,
    // because it is already over the limit and has its own warning. Without an upper figure the
    // answer is false.
    return quality.remaining_error && *quality.remaining_error <= kRemainingErrorLimit &&
           quality.remaining_error_high && *quality.remaining_error_high > kRemainingErrorLimit;
}

std::string percent(double value) { return format_fixed(value, 0) + "%"; }

// "0.21 px", or "0.21 px (0.0018 in)" with a usable scale.
std::string distance(double pixels, std::optional<double> pixels_per_inch) {
    // At 100 pixels per inch, 2 px is also given as 0.0200 in. A zero, negative or non-finite
    // scale leaves the inches out, which also avoids dividing by zero.
    std::string text = format_fixed(pixels, 2) + " px";
    if (pixels_per_inch && std::isfinite(*pixels_per_inch) && *pixels_per_inch > 0.0)
        text += " (" + format_fixed(pixels / *pixels_per_inch, 4) + " in)";
    return text;
}

std::string photographs_line(const CalibrationQuality& quality) {
    // Each reason for skipping photographs gets its own part, added only when it has names, so a
    // run that used them all ends after the count.
    std::string line = "Used " + std::to_string(quality.views_used()) + " of " +
                       std::to_string(quality.photographs) + " photographs";
    if (!quality.not_wholly_in_view.empty())
        line += "; board not wholly in view in: " + joined(quality.not_wholly_in_view);
    if (!quality.no_board.empty()) line += "; no board found in: " + joined(quality.no_board);
    if (!quality.unreadable.empty()) line += "; could not read: " + joined(quality.unreadable);
    if (!quality.other_size.empty())
        line += "; of another size than the first: " + joined(quality.other_size);
    return line;
}

std::string coverage_line(const CalibrationQuality& quality) {
    std::string line = "Frame covered by the board's corners: " + percent(quality.coverage) + " (";
    for (const Quadrant quadrant : kQuadrants) {
        // Only top_left goes without a leading comma, so it has to come first in kQuadrants for
        // the list to read properly.
        line += std::string(quadrant == Quadrant::top_left ? "" : ", ") + quadrant_name(quadrant) +
                " " + percent(quality.quadrant_coverage[static_cast<std::size_t>(quadrant)]);
    }
    return line + ")";
}

std::string remaining_error_line(const CalibrationQuality& quality,
                                 std::optional<double> pixels_per_inch) {
    // A draw count above 0 selects the wording about random halves; with 0 the estimate is
    // described as coming from the fit. The two must not be mixed, since they explain the same
    // field differently.
    if (quality.bootstrap_draws > 0) {
        // A record from before the estimate came from the fit's uncertainty.
        if (!quality.remaining_error) {
            return "Remaining error estimate: not available (the calibrations on random halves "
                   "of the views did not succeed)";
        }
        return "Remaining error estimate: " + distance(*quality.remaining_error, pixels_per_inch) +
               " at the corners and centre of the corrected picture (spread of " +
               std::to_string(quality.bootstrap_draws) +
               " calibrations on random halves of the views)";
    }
    // Has to be tested before the return below, which reads the estimate.
    if (!quality.remaining_error) {
        return "Remaining error estimate: not available (the photographs leave the lens model "
               "undetermined)";
    }
    return "Remaining error estimate: " + distance(*quality.remaining_error, pixels_per_inch) +
           " at the corners and centre of the corrected picture: a typical distance of a point "
           "there from its true place after the perspective correction, not a bound (a point "
           "may lie farther), from how closely the corners of these photographs fit the lens "
           "model";
}

// Which terms the lens model left out, and that the estimate counts it.
std::optional<std::string> held_terms_line(const CalibrationQuality& quality) {
    // No held terms means no line at all, and the caller skips it. Otherwise the pronouns follow
    // the count: "it" for one term, "them" for more.
    if (quality.held_terms.empty()) return std::nullopt;
    return "Held at 0: " + joined(quality.held_terms) + " (the photographs do not pin " +
           (quality.held_terms.size() == 1 ? "it" : "them") +
           " down; the estimate includes what leaving " +
           (quality.held_terms.size() == 1 ? "it" : "them") + " out costs)";
}

}  // namespace

// The order is fixed: number of views, then quadrants, then remaining error. Several quadrants can
// each add a warning, but the error adds at most one.
std::vector<std::string> quality_warnings(const CalibrationQuality& quality) {
    std::vector<std::string> warnings;
    if (quality.views_used() < kEnoughViews) {
        warnings.push_back("Only " + std::to_string(quality.views_used()) +
                           " photographs were used; with fewer than " +
                           std::to_string(kEnoughViews) +
                           " a lens model can fit them closely and still be wrong. Add photos "
                           "until at least " +
                           std::to_string(kEnoughViews) +
                           " show the board, spread over the frame and tilted in different "
                           "directions.");
    }
    for (const Quadrant quadrant : kQuadrants) {
        const double covered = quality.quadrant_coverage[static_cast<std::size_t>(quadrant)];
        // The minimum itself is enough: 25.0 percent passes and 24.9 gets a warning.
        if (covered >= kQuadrantCoverageMinimum) continue;
        const std::string name = quadrant_name(quadrant);
        warnings.push_back("The board covered only " + percent(covered) + " of the " + name +
                           " quarter of the frame: add photos with the board near the " + name +
                           " corner.");
    }
    // The order of these branches matters. The later ones read the estimate, so its absence is
    // handled first, and the spread is considered only when the typical figure is within the
    // limit. Exactly 0.5 px is not above the limit.
    if (!quality.remaining_error) {
        warnings.push_back(
            "The remaining error could not be estimated: add photos with the board in "
            "different positions and calibrate again.");
    } else if (*quality.remaining_error > kRemainingErrorLimit) {
        warnings.push_back("The remaining error estimate of " +
                           format_fixed(*quality.remaining_error, 2) + " px is above " +
                           format_fixed(kRemainingErrorLimit, 1) +
                           " px: add photos with the board near the corners and edges of the "
                           "frame, tilted in different directions, and calibrate again.");
    } else if (may_exceed_limit(quality)) {
        // may_exceed_limit has confirmed that both figures are present, so they can be read here.
        warnings.push_back("The remaining error is typically " +
                           format_fixed(*quality.remaining_error, 2) + " px but may well reach " +
                           format_fixed(*quality.remaining_error_high, 2) + " px, above " +
                           format_fixed(kRemainingErrorLimit, 1) +
                           " px: add photos with the board near the corners and edges of the "
                           "frame, tilted in different directions, and calibrate again.");
    }
    return warnings;
}

// Runs through the same conditions in the same order as quality_warnings, giving one short name
// for each long warning. If the two drift apart, the notice names a problem the report does not
// list, or misses one that it does.
std::vector<std::string> warning_names(const CalibrationQuality& quality) {
    std::vector<std::string> names;
    if (quality.views_used() < kEnoughViews)
        names.push_back("only " + std::to_string(quality.views_used()) + " photographs");
    for (const Quadrant quadrant : kQuadrants) {
        if (quality.quadrant_coverage[static_cast<std::size_t>(quadrant)] <
            kQuadrantCoverageMinimum)
            names.push_back(std::string(quadrant_name(quadrant)) + " quarter barely covered");
    }
    // Same chain as in quality_warnings: absent, then over the limit, then possibly over it, with
    // one name at most.
    if (!quality.remaining_error) {
        names.push_back("error not estimated");
    } else if (*quality.remaining_error > kRemainingErrorLimit) {
        names.push_back("remaining error " + format_fixed(*quality.remaining_error, 2) + " px");
    } else if (may_exceed_limit(quality)) {
        names.push_back("remaining error may reach " +
                        format_fixed(*quality.remaining_error_high, 2) + " px");
    }
    return names;
}

std::string warning_notice(const CalibrationQuality& quality) {
    const std::vector<std::string> names = warning_names(quality);
    if (names.empty()) return "";
    // The closing words send the reader to the "Warnings:" heading that quality_report_lines
    // writes, so this notice belongs above that report.
    return "⚠ With " + std::string(names.size() == 1 ? "a warning" : "warnings") + ": " +
           joined(names) + " (see Warnings below).";
}

std::vector<std::string> quality_report_lines(const CalibrationQuality& quality,
                                              std::optional<double> pixels_per_inch) {
    std::vector<std::string> lines{"Calibration quality:", photographs_line(quality)};
    // A negative index means there is no worst view, and the line is then left out. The same index
    // is used for the error and the name, which relies on the two lists running in parallel.
    if (const int worst = quality.worst_view(); worst >= 0) {
        const auto index = static_cast<std::size_t>(worst);
        lines.push_back("Worst view: " + format_fixed(quality.view_errors[index], 4) + " px (" +
                        quality.view_names[index] + ")");
    }
    lines.push_back(coverage_line(quality));
    lines.push_back(remaining_error_line(quality, pixels_per_inch));
    if (const std::optional<std::string> held = held_terms_line(quality)) lines.push_back(*held);
    // The heading appears only with at least one warning under it; otherwise a single line says
    // there are none, so the reader can tell that the checks were made.
    const std::vector<std::string> warnings = quality_warnings(quality);
    if (warnings.empty()) {
        lines.push_back("No warnings.");
    } else {
        lines.push_back("Warnings:");
        for (const std::string& warning : warnings) lines.push_back("• " + warning);
    }
    return lines;
}

std::string quality_report(const CalibrationQuality& quality,
                           std::optional<double> pixels_per_inch) {
    std::string text;
    // The first line is a fixed heading and never empty, so the text is empty only before it and
    // each later line gets exactly one break in front.
    for (const std::string& line : quality_report_lines(quality, pixels_per_inch))
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

std::string replacement_notice(const std::optional<CalibrationQuality>& before,
                               const CalibrationQuality& after) {
    // Without earlier figures there is nothing to compare, so a first calibration gives no notice.
    if (!before) return {};
    const bool fewer = after.views_used() < before->views_used();
    // Both margins must be passed. From 0.10 px, 0.18 px is more than half again as large but only
    // 0.08 px more, so it does not count, while 0.21 px does. From 0.40 px the ratio decides, and
    // the new figure must be above 0.60 px. Losing an estimate that existed counts as looser;
    // having had none before never does.
    const bool looser =
        before->remaining_error &&
        (!after.remaining_error || (*after.remaining_error > 1.5 * *before->remaining_error &&
                                    *after.remaining_error > *before->remaining_error + 0.1));
    if (!fewer && !looser) return {};
    // Describes either calibration in the same form, so the two halves of the sentence can be
    // compared directly. A missing estimate is stated in words.
    const auto founded = [](const CalibrationQuality& quality) {
        return std::to_string(quality.views_used()) + " photographs" +
               (quality.remaining_error ? " and a remaining error estimate of " +
                                              format_fixed(*quality.remaining_error, 2) + " px"
                                        : std::string(" and no remaining error estimate"));
    };
    // Both calibrations are described in full even when just one of the two tests failed, so the
    // reader sees what got better as well as what got worse.
    return "⚠ This calibration replaces one made from " + founded(*before) +
           "; the new one rests on " + founded(after) +
           ". To go back, calibrate again from the earlier photographs.";
}

}  // namespace orvelle
