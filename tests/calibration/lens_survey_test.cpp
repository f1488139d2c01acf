// A measuring run, not a check: the program's lens calibration against
// plain OpenCV (findChessboardCornersSB and calibrateCamera, all five
// terms) on the same rendered 5 MP photo sets, and its estimate against the
// true error. Disabled; run it with
//   camera_tests --gtest_also_run_disabled_tests --gtest_filter='LensSurvey*'
// ORVELLE_LENS_SURVEY_SEEDS sets the sets per photo count and reach
// (default 5), ORVELLE_LENS_SURVEY_REACH picks "middle" or "corners" (both
// by default), ORVELLE_LENS_SURVEY_FIRST the first seed (default 0).
#include "lens_survey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "calibration/quality_report.h"

namespace orvelle::testing {
namespace {

int environment_number(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}

double median(std::vector<double> values) {
    if (values.empty()) return -1.0;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2.0;
}

void summarise(const char* label, const std::vector<SurveyedSet>& sets) {
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> ratios;
    std::vector<double> estimates;
    int within = 0;
    int large = 0;
    int large_within = 0;
    int estimate_within = 0;
    int estimated = 0;
    int reassuring = 0;
    int silent = 0;
    int held_k3 = 0;
    int held_p = 0;
    int used = 0;
    int opencv_used = 0;
    for (const SurveyedSet& set : sets) {
        used += set.used;
        opencv_used += set.opencv_used;
        if (set.truth < 0 || set.opencv < 0) continue;
        ours.push_back(set.truth);
        theirs.push_back(set.opencv);
        const double ratio = set.truth / set.opencv;
        ratios.push_back(ratio);
        within += ratio <= 1.5;
        if (set.photos >= 9) {
            ++large;
            large_within += ratio <= 1.5;
        }
        held_k3 += !set.sixth_order;
        held_p += !set.tangential;
        if (set.estimate >= 0) {
            ++estimated;
            const double e = set.estimate / set.truth;
            estimates.push_back(e);
            estimate_within += e >= 0.5 && e <= 2.0;
        }
        reassuring += set.truth > 1.0 && (set.estimate < 0.5);
        silent += set.truth > 0.5 && set.no_warnings;
    }
    std::printf(
        "%-8s sets %3zu  median program %.3f opencv %.3f  ratio median %.2f  within 1.5x %d/%zu "
        "(>=9 photos %d/%d)\n"
        "         k3 held %d, p held %d; photos used %d, opencv %d\n"
        "         estimate/true median %.2f, within 2x %d/%d; >1 px under 0.5 px est %d; "
        ">0.5 px with no warnings %d\n",
        label, ours.size(), median(ours), median(theirs), median(ratios), within, ours.size(),
        large_within, large, held_k3, held_p, used, opencv_used, median(estimates), estimate_within,
        estimated, reassuring, silent);
}

TEST(LensSurvey, EstimateFollowsTheTrueErrorAndTheLensMatchesOpenCvOnRenderedSets) {
    // The shop camera at half its resolution, so the sets render quickly:
    // boards kept from the edges and boards reaching the corners, 6 to 14
    // photos each.
    TestLens lens = shop_camera_lens();
    lens.frame = cv::Size(lens.frame.width / 2, lens.frame.height / 2);
    lens.matrix = cv::Matx33d(lens.matrix(0, 0) / 2, 0, (lens.matrix(0, 2) - 0.5) / 2, 0,
                              lens.matrix(1, 1) / 2, (lens.matrix(1, 2) - 0.5) / 2, 0, 0, 1);
    std::vector<SurveyedSet> sets;
    for (const BoardReach reach : {BoardReach::middle, BoardReach::corners}) {
        for (const int count : {6, 9, 14}) {
            for (const unsigned trial : {0u, 1u, 2u}) {
                const unsigned seed = 300u + 41u * trial + static_cast<unsigned>(count) +
                                      (reach == BoardReach::middle ? 0u : 7000u);
                sets.push_back(survey_set("set", lens, survey_photos(lens, reach, count, seed)));
            }
        }
    }
    std::vector<double> ratios;
    std::vector<double> ours;
    std::vector<double> theirs;
    int within = 0;
    for (const SurveyedSet& set : sets) {
        SCOPED_TRACE(::testing::Message() << set.photos << " photos, true error " << set.truth
                                          << " px, estimate " << set.estimate << " px");
        ASSERT_GE(set.truth, 0.0);
        ASSERT_GE(set.estimate, 0.0);
        // A lens well off never reads as good. Fewer photographs than
        // enough always warn; their estimate can miss a held term's bias
        // the few views hide.
        if (set.truth > 1.0 && set.used >= kEnoughViews) {
            EXPECT_GE(set.estimate, 0.5);
        }
        if (set.truth > 0.5) {
            EXPECT_FALSE(set.no_warnings);
        }
        const double ratio = set.estimate / set.truth;
        ratios.push_back(ratio);
        within += ratio >= 0.5 && ratio <= 2.0;
        ours.push_back(set.truth);
        if (set.opencv >= 0.0) theirs.push_back(set.opencv);
    }
    // One set's error is one draw of its spread, so these hold over all.
    EXPECT_GE(median(ratios), 0.5);
    EXPECT_LE(median(ratios), 2.0);
    EXPECT_GE(within, static_cast<int>(0.6 * static_cast<double>(sets.size())));
    EXPECT_LE(median(ours), median(theirs));
}

TEST(LensSurvey, DISABLED_ProgramAgainstOpenCvOnShopCameraSets) {
    const TestLens lens = shop_camera_lens();
    const int seeds = environment_number("ORVELLE_LENS_SURVEY_SEEDS", 5);
    const int first = environment_number("ORVELLE_LENS_SURVEY_FIRST", 0);
    const char* only = std::getenv("ORVELLE_LENS_SURVEY_REACH");
    std::vector<SurveyedSet> all;
    for (const BoardReach reach : {BoardReach::middle, BoardReach::corners}) {
        const char* reach_name = reach == BoardReach::middle ? "middle" : "corners";
        if (only && std::string(only) != reach_name) continue;
        std::vector<SurveyedSet> sets;
        for (const int count : {5, 7, 9, 12, 14, 20}) {
            for (int trial = first; trial < first + seeds; ++trial) {
                const unsigned seed = 9000u + 97u * static_cast<unsigned>(trial) +
                                      static_cast<unsigned>(count) +
                                      (reach == BoardReach::middle ? 0u : 50000u);
                const std::string name = std::string(reach_name) + " " + std::to_string(count) +
                                         " #" + std::to_string(trial);
                const SurveyedSet set =
                    survey_set(name, lens, survey_photos(lens, reach, count, seed));
                std::printf(
                    "%-16s used %2d/%2d (opencv %2d)  program %7.3f  opencv %7.3f  ratio %5.2f  "
                    "estimate %6.3f  k3 %d p %d%s\n",
                    set.name.c_str(), set.used, set.photos, set.opencv_used, set.truth, set.opencv,
                    set.opencv > 0 ? set.truth / set.opencv : -1.0, set.estimate, set.sixth_order,
                    set.tangential, set.no_warnings ? "  No warnings." : "");
                std::fflush(stdout);
                sets.push_back(set);
            }
        }
        summarise(reach_name, sets);
        all.insert(all.end(), sets.begin(), sets.end());
    }
    summarise("all", all);
}

}  // namespace
}  // namespace orvelle::testing
