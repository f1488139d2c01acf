// Which distortion terms a lens calibration fits: the ones the photographs
// pin down, judged against lenses with and without them.
#include "calibration/lens_model_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "lens_sets.h"

namespace orvelle::testing {
namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2.0;
}

TEST(LensModelChoiceTest, RealSixthOrderAndTangentialTermsAreStillFitted) {
    // Boards all over the frame, as a calibration should have them; each
    // lens has a term beyond k1 and k2 whose neglect would bend the
    // corrected picture's corners by several px.
    const struct {
        const char* name;
        cv::Vec<double, 5> distortion;
        bool sixth_order, tangential;
    } lenses[] = {
        {"k3 -0.05", {-0.22, 0.09, 0.0, 0.0, -0.05}, true, false},
        {"k3 +0.1", {-0.22, 0.09, 0.0, 0.0, 0.1}, true, false},
        {"p1 0.002, p2 -0.0015", {-0.22, 0.09, 0.002, -0.0015, 0.0}, false, true},
    };
    for (const auto& lens_case : lenses) {
        SCOPED_TRACE(lens_case.name);
        TestLens lens;
        lens.distortion = lens_case.distortion;
        for (unsigned seed = 0; seed < 2; ++seed) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed);
            const CalibrationViews views =
                noisy_views(lens, random_poses(12, 7100 + seed), 0.1, seed);
            const FittedLens chosen = fit_lens(views, lens.frame);
            const FittedLens full = fit_lens_terms(views, lens.frame, DistortionTerms{});
            if (lens_case.sixth_order) {
                ASSERT_TRUE(chosen.terms.sixth_order);
                EXPECT_NEAR(chosen.coeffs.at<double>(4), lens_case.distortion[4],
                            0.3 * std::abs(lens_case.distortion[4]));
            }
            if (lens_case.tangential) {
                ASSERT_TRUE(chosen.terms.tangential);
                EXPECT_NEAR(chosen.coeffs.at<double>(2), lens_case.distortion[2], 3e-4);
                EXPECT_NEAR(chosen.coeffs.at<double>(3), lens_case.distortion[3], 3e-4);
            }
            // Whatever else it leaves out, the corrected picture is no worse
            // than with every term free.
            EXPECT_LT(true_remaining_error(lens, chosen.matrix, chosen.coeffs),
                      1.5 * true_remaining_error(lens, full.matrix, full.coeffs) + 0.05);
        }
    }
}

TEST(LensModelChoiceTest, TermsTheLensLacksAreLeftOutWhereTheyWouldScatterTheCorners) {
    // Whole boards kept well inside the frame never reach its corners, where
    // a free k3 bends the corrected picture at will; the lens has none.
    const TestLens lens;
    for (const int count : {5, 9}) {
        SCOPED_TRACE(::testing::Message() << count << " views");
        std::vector<double> chosen_errors;
        std::vector<double> full_errors;
        int without_k3 = 0;
        for (unsigned seed = 0; seed < 9; ++seed) {
            const CalibrationViews views =
                noisy_views(lens, whole_board_poses(count, 8200 + seed), 0.1, seed);
            const FittedLens chosen = fit_lens(views, lens.frame);
            const FittedLens full = fit_lens_terms(views, lens.frame, DistortionTerms{});
            without_k3 += !chosen.terms.sixth_order;
            if (!chosen.terms.sixth_order) {
                EXPECT_EQ(chosen.coeffs.at<double>(4), 0.0);
            }
            if (!chosen.terms.tangential) {
                EXPECT_EQ(chosen.coeffs.at<double>(2), 0.0);
                EXPECT_EQ(chosen.coeffs.at<double>(3), 0.0);
            }
            chosen_errors.push_back(true_remaining_error(lens, chosen.matrix, chosen.coeffs));
            full_errors.push_back(true_remaining_error(lens, full.matrix, full.coeffs));
        }
        EXPECT_GE(without_k3, 7);
        EXPECT_LT(median(chosen_errors), 0.6 * median(full_errors));
    }
}

}  // namespace
}  // namespace orvelle::testing
