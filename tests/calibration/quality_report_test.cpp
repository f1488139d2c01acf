// The quality report's text and warnings, and the quality as stored.
#include "calibration/quality_report.h"

#include <gtest/gtest.h>

#include <functional>

#include "calibration/quality_json.h"

namespace orvelle::testing {
namespace {

// Twelve views without a problem; each case changes what it is about.
CalibrationQuality good_quality() {
    // The base that the tests here start from: its figures raise no warning and leave
    // remaining_error_high and held_terms unset. A change to any number here changes expected
    // texts further down, kGoodLines first of all.
    CalibrationQuality quality;
    quality.image_size = cv::Size(4608, 3456);
    quality.photographs = 12;
    // Errors run from 0.031 for calib_1.png to 0.042 for calib_12.png. Names and errors are paired
    // by index, so both lists must stay the same length.
    for (int i = 1; i <= 12; ++i) {
        quality.view_names.push_back("calib_" + std::to_string(i) + ".png");
        quality.view_errors.push_back(0.03 + 0.001 * i);
    }
    // Index 4 is calib_5.png. At 0.0815 it lies above all the others, whose largest is 0.042, so
    // the worst view is one known photograph and not simply the first or the last.
    quality.view_errors[4] = 0.0815;
    quality.rms = 0.0412;
    // The order is top-left, top-right, bottom-left, bottom-right; tests that set one entry rely
    // on it.
    quality.quadrant_coverage = {81.25, 75.0, 68.75, 90.625};
    // The mean of the four quarters: (81.25 + 75 + 68.75 + 90.625) / 4 = 78.90625, reported as
    // 79%.
    quality.coverage = 78.90625;
    // Any count above zero used here makes the report explain its estimate by random halves of the
    // views; zero makes it speak of the fit to the lens model instead.
    quality.bootstrap_draws = 8;
    quality.remaining_error = 0.214;
    return quality;
}

// The report's opening for cases that leave the photographs, the views and the coverage as
// good_quality() sets them. It ends with a line break, so a case can append its estimate line
// directly.
const char* const kGoodLines =
    "Calibration quality:\n"
    "Used 12 of 12 photographs\n"
    "Worst view: 0.0815 px (calib_5.png)\n"
    "Frame covered by the board's corners: 79% (top-left 81%, top-right 75%, bottom-left 69%, "
    "bottom-right 91%)\n";

// Each case compares the whole report as one string, so the order of the lines, the rounding, the
// punctuation and the missing line break at the end are all part of what is checked.
TEST(QualityReportTest, StatesTheFiguresAndWarnsWithAdvice) {
    const struct {
        const char* what;
        // Edits a fresh copy of good_quality(), so a case lists only what differs from it.
        std::function<void(CalibrationQuality&)> change;
        // With a scale the report adds the error in inches: 0.214 px at 125 pixels per inch is
        // 0.001712, printed as 0.0017 in. Without one, or with zero, the inches are left out,
        // which also avoids a division by zero.
        std::optional<double> pixels_per_inch;
        std::string text;
    } cases[] = {
        {"good, no scale", [](CalibrationQuality&) {}, std::nullopt,
         std::string(kGoodLines) + "Remaining error estimate: 0.21 px at the corners and centre of "
                                   "the corrected picture (spread of 8 "
                                   "calibrations on random halves of the views)\nNo warnings."},
        {"good, with the scale in inches", [](CalibrationQuality&) {}, 125.0,
         std::string(kGoodLines) +
             "Remaining error estimate: 0.21 px (0.0017 in) at the corners and centre of the "
             "corrected picture "
             "(spread of 8 calibrations on random halves of the views)\nNo warnings."},
        {"a zero scale gives no inches", [](CalibrationQuality&) {}, 0.0,
         std::string(kGoodLines) + "Remaining error estimate: 0.21 px at the corners and centre of "
                                   "the corrected picture (spread of 8 "
                                   "calibrations on random halves of the views)\nNo warnings."},
        {"skipped photographs, few views, an uncovered quarter, a large spread",
         [](CalibrationQuality& q) {
             // The six photographs add up: three used, two without a board and one unreadable.
             // Three used views are below the eight the report asks for, which gives the first
             // warning.
             q.photographs = 6;
             q.no_board = {"calib_1.png", "calib_4.png"};
             q.unreadable = {"calib_6.png"};
             q.view_names = {"calib_2.png", "calib_3.png", "calib_5.png"};
             // The largest error is in the middle, so the report must look up calib_3.png by the
             // index of the maximum.
             q.view_errors = {0.02, 0.05, 0.04};
             // Two quarters lie under the 25% limit and get a warning each, in the order of the
             // array. The 12.5 is expected as 12%, not 13%, because printf-style rounding takes an
             // exact half to the even digit.
             q.quadrant_coverage = {40.0, 12.5, 0.0, 60.0};
             // Again the mean of the quarters: 112.5 / 4 = 28.125.
             q.coverage = 28.125;
             // Above the 0.5 px limit, so it warns. At 100 pixels per inch it is 0.03456 in,
             // printed as 0.0346.
             q.remaining_error = 3.456;
         },
         100.0,
         "Calibration quality:\n"
         "Used 3 of 6 photographs; no board found in: calib_1.png, calib_4.png; could not read: "
         "calib_6.png\n"
         "Worst view: 0.0500 px (calib_3.png)\n"
         "Frame covered by the board's corners: 28% (top-left 40%, top-right 12%, bottom-left 0%, "
         "bottom-right 60%)\n"
         "Remaining error estimate: 3.46 px (0.0346 in) at the corners and centre of the corrected "
         "picture "
         "(spread of 8 calibrations on random halves of the views)\n"
         "Warnings:\n"
         "• Only 3 photographs were used; with fewer than 8 a lens model can fit them closely and "
         "still be wrong. Add photos until at least 8 show the board, spread over the frame and "
         "tilted in different directions.\n"
         "• The board covered only 12% of the top-right quarter of the frame: add photos with the "
         "board near the top-right corner.\n"
         "• The board covered only 0% of the bottom-left quarter of the frame: add photos with the "
         "board near the bottom-left corner.\n"
         "• The remaining error estimate of 3.46 px is above 0.5 px: add photos with the board "
         "near the corners and edges of the frame, tilted in different directions, and calibrate "
         "again."},
        {"no estimate",
         [](CalibrationQuality& q) {
             // One draw rather than zero: the estimate is missing, but the reason given must still
             // be the one about random halves. The missing estimate is itself a warning.
             q.bootstrap_draws = 1;
             q.remaining_error.reset();
         },
         std::nullopt,
         std::string(kGoodLines) +
             "Remaining error estimate: not available (the calibrations on random halves of the "
             "views did not succeed)\nWarnings:\n"
             "• The remaining error could not be estimated: add photos with the board in "
             "different positions and calibrate again."},
        {"estimated from the fit, with partly visible boards",
         [](CalibrationQuality& q) {
             // 14 photographs are 12 used, one cut off by the frame and one without a board. The
             // partly visible board is listed before the missing one, and neither raises a warning
             // by itself.
             q.photographs = 14;
             q.not_wholly_in_view = {"calib_13.png"};
             q.no_board = {"calib_14.png"};
             // Only the explanation after the estimate changes; the figure stays 0.21 px because
             // remaining_error is untouched.
             q.bootstrap_draws = 0;
         },
         125.0,
         "Calibration quality:\n"
         "Used 12 of 14 photographs; board not wholly in view in: calib_13.png; no board found "
         "in: calib_14.png\n"
         "Worst view: 0.0815 px (calib_5.png)\n"
         "Frame covered by the board's corners: 79% (top-left 81%, top-right 75%, bottom-left "
         "69%, bottom-right 91%)\n"
         "Remaining error estimate: 0.21 px (0.0017 in) at the corners and centre of the "
         "corrected picture: a typical distance of a point there from its true place after the "
         "perspective correction, not a bound (a point may lie farther), from how closely the "
         "corners of these photographs fit the lens model\nNo warnings."},
        {"a held term is named; an error that may well pass the limit warns",
         [](CalibrationQuality& q) {
             // The typical error of 0.31 px is within the 0.5 px limit, but its upper figure of
             // 0.74 px is not. That alone must warn, in words that give both numbers.
             q.bootstrap_draws = 0;
             q.remaining_error = 0.31;
             q.remaining_error_high = 0.74;
             // A single held term takes the singular wording, \"pin it down\" and \"leaving it
             // out\"; the next case has two and takes the plural.
             q.held_terms = {"k3"};
         },
         std::nullopt,
         std::string(kGoodLines) +
             "Remaining error estimate: 0.31 px at the corners and centre of the corrected "
             "picture: a typical distance of a point there from its true place after the "
             "perspective correction, not a bound (a point may lie farther), from how closely "
             "the corners of these photographs fit the lens model\n"
             "Held at 0: k3 (the photographs do not pin it down; the estimate includes what "
             "leaving it out costs)\nWarnings:\n"
             "• The remaining error is typically 0.31 px but may well reach 0.74 px, above 0.5 "
             "px: add photos with the board near the corners and edges of the frame, tilted in "
             "different directions, and calibrate again."},
        {"both tangential terms held, the spread within the limit",
         [](CalibrationQuality& q) {
             // An upper figure of 0.45 px stays under the limit, so nothing warns. This also shows
             // that held terms are reported as a fact and are no warning of their own.
             q.bootstrap_draws = 0;
             q.remaining_error_high = 0.45;
             q.held_terms = {"p1", "p2"};
         },
         std::nullopt,
         std::string(kGoodLines) +
             "Remaining error estimate: 0.21 px at the corners and centre of the corrected "
             "picture: a typical distance of a point there from its true place after the "
             "perspective correction, not a bound (a point may lie farther), from how closely "
             "the corners of these photographs fit the lens model\n"
             "Held at 0: p1, p2 (the photographs do not pin them down; the estimate includes "
             "what leaving them out costs)\nNo warnings."},
        {"not estimated from the fit",
         [](CalibrationQuality& q) {
             // The counterpart of the \"no estimate\" case: with zero draws the reason names the
             // undetermined lens model, while the warning text is the same in both.
             q.bootstrap_draws = 0;
             q.remaining_error.reset();
         },
         std::nullopt,
         std::string(kGoodLines) +
             "Remaining error estimate: not available (the photographs leave the lens model "
             "undetermined)\nWarnings:\n"
             "• The remaining error could not be estimated: add photos with the board in "
             "different positions and calibrate again."},
    };
    // Each round builds its own quality, so no change carries over to the next case. The trace
    // puts the case's name into a failure message, as all cases share one expectation.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CalibrationQuality quality = good_quality();
        c.change(quality);
        EXPECT_EQ(quality_report(quality, c.pixels_per_inch), c.text);
    }
}

// One quality is changed step by step, so each expectation includes the problems set before it
// until good_quality() is assigned again.
TEST(QualityReportTest, TheWarningsAreNamedInAFewWords) {
    CalibrationQuality quality = good_quality();
    EXPECT_TRUE(warning_names(quality).empty());
    EXPECT_EQ(warning_notice(quality), "");
    // The first problem, above 0.5 px. One name gives \"With a warning\"; several give \"With
    // warnings\" and a list joined by commas.
    quality.remaining_error = 0.75;
    EXPECT_EQ(warning_notice(quality),
              "⚠ With a warning: remaining error 0.75 px (see Warnings below).");
    // Names and errors are cut together to keep their pairing. Five views are below eight, and the
    // error of 0.75 px is still set, so this adds a second name.
    quality.view_errors.resize(5);
    quality.view_names.resize(5);
    // Index 2 is the bottom-left quarter, now under 25%.
    quality.quadrant_coverage[2] = 10.0;
    // The order is fixed: number of photographs, then quarters, then remaining error, whatever the
    // order in which the problems were set.
    EXPECT_EQ(warning_names(quality),
              (std::vector<std::string>{"only 5 photographs", "bottom-left quarter barely covered",
                                        "remaining error 0.75 px"}));
    EXPECT_EQ(warning_notice(quality),
              "⚠ With warnings: only 5 photographs, bottom-left quarter barely covered, "
              "remaining error 0.75 px (see Warnings below).");
    // One name for every warning the report gives.
    EXPECT_EQ(warning_names(quality).size(), quality_warnings(quality).size());

    // A typical error within the limit whose likely reach is not.
    quality = good_quality();
    // 0.3 px alone would pass; the upper figure of 0.8 px makes the warning, and the name says
    // \"may reach\" to keep the two cases apart.
    quality.remaining_error = 0.3;
    quality.remaining_error_high = 0.8;
    EXPECT_EQ(warning_notice(quality),
              "⚠ With a warning: remaining error may reach 0.80 px (see Warnings below).");
    EXPECT_EQ(warning_names(quality).size(), quality_warnings(quality).size());
    // An upper figure of exactly 0.5 px is still accepted, the same inclusive limit as for the
    // typical error.
    quality.remaining_error_high = 0.5;
    EXPECT_EQ(warning_notice(quality), "");
}

// Pins the comparisons: fewer than 8 views, less than 25% of a quarter and more than 0.5 px warn,
// the limits themselves do not. Single rows step over one limit each; the last steps over all
// three and must count three.
TEST(QualityReportTest, WarningsStartExactlyAtTheirLimits) {
    const struct {
        int views;
        double quadrant;
        double remaining;
        std::size_t warnings;
    } cases[] = {
        {8, 25.0, 0.5, 0},  // every figure at its limit is still acceptable
        {7, 25.0, 0.5, 1}, {8, 24.9, 0.5, 1}, {8, 25.0, 0.51, 1}, {7, 24.9, 0.51, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.views << " " << c.quadrant << " " << c.remaining);
        CalibrationQuality quality = good_quality();
        // Only the lists shrink, while photographs stays 12, so the warning has to count the views
        // that were used and not the photographs offered.
        quality.view_errors.resize(static_cast<std::size_t>(c.views));
        quality.view_names.resize(static_cast<std::size_t>(c.views));
        // The other three quarters stay at 68.75% or more, so at most one coverage warning can
        // arise in a row.
        quality.quadrant_coverage[1] = c.quadrant;
        quality.remaining_error = c.remaining;
        EXPECT_EQ(quality_warnings(quality).size(), c.warnings);
    }
}

// A new calibration that rests on less than the one it replaces says so;
// one as well founded, or the first, says nothing.
TEST(QualityReportTest, AWorseFoundedReplacementIsSaid) {
    const CalibrationQuality before = good_quality();  // 12 photographs, 0.21 px
    // Makes a replacement with a given number of views and estimate. Shortening drops entries from
    // the end; lengthening to 15 fills the lists with the given error and name. The photographs
    // field stays 12 throughout, so the comparison must rest on the lists.
    const auto with = [](int views, std::optional<double> error) {
        CalibrationQuality q = good_quality();
        q.view_errors.resize(static_cast<std::size_t>(views), 0.04);
        q.view_names.resize(static_cast<std::size_t>(views), "calib.png");
        q.remaining_error = error;
        return q;
    };
    // A rise from 0.214 to 0.30 px, about 1.4 times, is tolerated, whereas 0.65 px, about three
    // times, is said. Losing the estimate altogether counts as worse founded even with as many
    // views.
    const struct {
        const char* name;
        CalibrationQuality after;
        bool said;
    } cases[] = {
        {"as good", with(12, 0.214), false},
        {"more photographs, a little looser", with(15, 0.30), false},
        {"fewer photographs", with(5, 0.214), true},
        {"much looser", with(12, 0.65), true},
        {"no estimate", with(12, std::nullopt), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string notice = replacement_notice(before, c.after);
        EXPECT_EQ(!notice.empty(), c.said) << notice;
        if (c.said) {
            // The figures quoted belong to the calibration being replaced, with 0.214 rounded to
            // 0.21.
            EXPECT_NE(notice.find("replaces one made from 12 photographs and a remaining error "
                                  "estimate of 0.21 px"),
                      std::string::npos)
                << notice;
        }
    }
    // With nothing to replace there is no notice, however poor the new calibration: here three
    // views and 9 px.
    EXPECT_EQ(replacement_notice(std::nullopt, with(3, 9.0)), "");
}

TEST(QualityJsonTest, RoundTripsAndRefusesDamagedRecords) {
    CalibrationQuality quality = good_quality();
    quality.no_board = {"calib_0.png"};
    quality.not_wholly_in_view = {"half.png"};
    quality.unreadable = {"gone.png"};
    // 12 used views and one photograph in each of the three lists make 15. The reader refuses a
    // record with more views than photographs, so this count must not fall below the views.
    quality.photographs = 15;
    quality.remaining_error_high = 0.47;
    quality.held_terms = {"p1", "p2"};
    const std::optional<CalibrationQuality> back = quality_from_json(quality_to_json(quality));
    // An assertion that stops the test, because the lines after it dereference the result.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->image_size, quality.image_size);
    EXPECT_EQ(back->photographs, 15);
    EXPECT_EQ(back->no_board, quality.no_board);
    EXPECT_EQ(back->not_wholly_in_view, quality.not_wholly_in_view);
    EXPECT_EQ(back->unreadable, quality.unreadable);
    EXPECT_EQ(back->view_names, quality.view_names);
    // Compared exactly, not within a tolerance, so the stored numbers must keep full double
    // precision.
    EXPECT_EQ(back->view_errors, quality.view_errors);
    EXPECT_EQ(back->rms, quality.rms);
    EXPECT_EQ(back->quadrant_coverage, quality.quadrant_coverage);
    EXPECT_EQ(back->coverage, quality.coverage);
    EXPECT_EQ(back->bootstrap_draws, 8);
    EXPECT_EQ(back->remaining_error, quality.remaining_error);
    EXPECT_EQ(back->remaining_error_high, quality.remaining_error_high);
    EXPECT_EQ(back->held_terms, quality.held_terms);
    // The same report after a restart as right after the calibration.
    EXPECT_EQ(quality_report(*back, 96.0), quality_report(quality, 96.0));

    // A missing estimate must come back as missing, not as zero, which would read as a perfect
    // calibration.
    quality.remaining_error.reset();
    EXPECT_FALSE(quality_from_json(quality_to_json(quality))->remaining_error.has_value());
    // Records from before partly visible boards were told apart still load.
    nlohmann::ordered_json older = quality_to_json(good_quality());
    // These two keys are optional on reading and give empty lists when absent, unlike \"views\",
    // whose absence is refused below.
    older.erase("not_wholly_in_view");
    older.erase("held_terms");
    ASSERT_TRUE(quality_from_json(older).has_value());
    EXPECT_TRUE(quality_from_json(older)->not_wholly_in_view.empty());
    EXPECT_TRUE(quality_from_json(older)->held_terms.empty());
    EXPECT_FALSE(quality_from_json(older)->remaining_error_high.has_value());

    const struct {
        const char* what;
        // Breaks one thing in an otherwise good record, so a refusal can be put down to that one
        // change.
        std::function<void(nlohmann::ordered_json&)> damage;
    } damaged[] = {
        {"not an object", [](nlohmann::ordered_json& j) { j = 5; }},
        {"missing key", [](nlohmann::ordered_json& j) { j.erase("views"); }},
        {"text for a number", [](nlohmann::ordered_json& j) { j["rms"] = "0.1"; }},
        {"negative coverage",
         [](nlohmann::ordered_json& j) { j["quadrant_coverage"]["top-left"] = -1.0; }},
        {"views not a list", [](nlohmann::ordered_json& j) { j["views"] = "calib_1.png"; }},
        {"names not a list", [](nlohmann::ordered_json& j) { j["no_board"] = "calib_1.png"; }},
        {"more views than photographs", [](nlohmann::ordered_json& j) { j["photographs"] = 2; }},
        {"image size of three", [](nlohmann::ordered_json& j) { j["image_size"].push_back(1); }},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.what);
        // Written anew for each case, so damage never adds up. With 12 views in it, setting
        // photographs to 2 is enough to contradict the record.
        nlohmann::ordered_json record = quality_to_json(good_quality());
        d.damage(record);
        EXPECT_FALSE(quality_from_json(record).has_value());
    }
}

}  // namespace
}  // namespace orvelle::testing
