// A measuring run, not a check: how the remaining-error estimate and the
// true error of the fitted lens spread over many rendered sets of 5, 9 and
// 20 views, for the full distortion model and the chosen one. Disabled;
// run it with
//   camera_tests --gtest_also_run_disabled_tests --gtest_filter='*Survey*'
// ORVELLE_SURVEY picks the populations ("points,checker,charuco", default
// points), ORVELLE_SURVEY_SEEDS the sets per size (default 12) and
// ORVELLE_SURVEY_LENS a part of the lens's name ("k3=-", "p=") to survey
// only that one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <string>

#include "calibration/calibration.h"
#include "calibration/lens_model_choice.h"
#include "calibration/remaining_error.h"
#include "fakes/temp_home.h"
#include "lens_sets.h"
#include "patterns/charuco_board.h"

namespace orvelle::testing {
namespace {

// One fitted set of views: what the estimator said beside what the known lens shows, with the
// terms that the fit used.
struct Judged {
    double estimate = 0.0;
    double truth = 0.0;
    DistortionTerms terms;
};

// Can only be used where the real lens is known, since the truth is worked out against it. Returns
// nothing when the estimator gives no figure, and callers then leave the set out or print -1.
std::optional<Judged> judge(const TestLens& lens, const CalibrationViews& views,
                            const FittedLens& fitted) {
    // The estimator receives the views, the frame size and the fitted values, but not the real
    // matrix or distortion, so its figure is independent of the truth it is compared with.
    const std::optional<double> estimate =
        estimate_remaining_error(LensFit{views, lens.frame, fitted.matrix, fitted.coeffs,
                                         fitted.rotations, fitted.translations, fitted.terms});
    if (!estimate) return std::nullopt;
    return Judged{*estimate, true_remaining_error(lens, fitted.matrix, fitted.coeffs),
                  fitted.terms};
}

// Takes its values by copy because it sorts them, and interpolates between neighbours. With four
// values and q = 0.9 the position is 2.7, so the result is the third value plus 0.7 of the step to
// the fourth. The values must not be empty, and q must lie from 0 to 1.
double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const std::size_t low = static_cast<std::size_t>(at);
    // At q = 1 the position is the last index, and the cap keeps the upper neighbour inside the
    // vector.
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (at - static_cast<double>(low)) * (values[high] - values[low]);
}

void summarise(const std::string& label, const std::vector<Judged>& sets) {
    // Needed before the quantiles and the percentage, which both rely on at least one set.
    if (sets.empty()) {
        std::printf("%-34s no sets\n", label.c_str());
        return;
    }
    std::vector<double> ratios;
    std::vector<double> truths;
    int within = 0;
    int sixth = 0;
    int tangential = 0;
    for (const Judged& set : sets) {
        // Above 1 the estimate is too pessimistic, below 1 too hopeful. An estimate of 0.3 against
        // a truth of 0.2 gives 1.5 and counts as within a factor of two; 0.08 against 0.2 gives
        // 0.4 and does not.
        const double ratio = set.estimate / set.truth;
        ratios.push_back(ratio);
        truths.push_back(set.truth);
        within += ratio >= 0.5 && ratio <= 2.0;
        // Counts the sets whose fit kept the term, so the k3 and p columns show how often the
        // choice of model left it free.
        sixth += set.terms.sixth_order;
        tangential += set.terms.tangential;
    }
    // The brackets hold the quantiles 0 and 1, the smallest and the largest ratio.
    std::printf(
        "%-34s n %2zu  within2x %3.0f%%  ratio med %5.2f [%5.2f %5.2f]  true med %7.3f "
        "p90 %7.3f  k3 %2d p %2d\n",
        label.c_str(), sets.size(), 100.0 * within / static_cast<double>(sets.size()),
        quantile(ratios, 0.5), quantile(ratios, 0.0), quantile(ratios, 1.0), quantile(truths, 0.5),
        quantile(truths, 0.9), sixth, tangential);
}

// Looks for the name anywhere in the variable's text, so the separator does not matter. A variable
// that is set replaces the default, so \"points\" must then be listed to be included.
bool wanted(const std::string& population) {
    const char* chosen = std::getenv("ORVELLE_SURVEY");
    const std::string list = chosen ? chosen : "points";
    return list.find(population) != std::string::npos;
}

int seeds() {
    const char* count = std::getenv("ORVELLE_SURVEY_SEEDS");
    // atoi gives 0 for text that is no number; the survey then runs no trials and prints \"no
    // sets\".
    return count ? std::atoi(count) : 12;
}

// The detected corners of rendered photographs, with their board points.
CalibrationViews detected_views(const std::vector<BoardPhoto>& photos) {
    const std::vector<PatternEntry> letter{{"letter", cv::Size(6, 8), 9, 7}};
    CalibrationViews views;
    for (const BoardPhoto& photo : photos) {
        PatternDetection found;
        {
            // The inner block ends the capture as soon as detection is done, which is why the
            // result is declared outside it.
            StdoutCapture quiet;
            found = detect_pattern(photo.image, letter);
        }
        // Photographs without a detected board are dropped, so there may be fewer views than
        // photographs.
        if (!found.found) continue;
        std::vector<cv::Point3f> board;
        if (found.pattern->target == CalibrationTarget::charuco) {
            const CharucoTarget& target = charuco_target_for("letter");
            // Follows the order of the detected ids, so that each board point stands at the same
            // index as its image corner. Only the corners found are added, so a partly visible
            // board still gives a view.
            for (const int id : found.corner_ids) board.push_back(charuco_corner_point(target, id));
        } else {
            // The plain board has no ids: its 48 points are laid out row by row, six to a row, and
            // must match the order of the detected corners. Point i = 2, j = 3 lands at index 20.
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 6; ++i) board.emplace_back(float(i), float(j), 0.0f);
        }
        // Both lists grow together, so one index means the same photograph in each.
        views.object_points.push_back(board);
        views.image_points.push_back(*found.corners);
    }
    return views;
}

// Rendered photographs of a board at `poses` (photo seeds from
// `first_seed` on), detected.
using Photographer = BoardPhoto (*)(const TestLens&, const BoardPose&, int);
CalibrationViews rendered_views(const TestLens& lens, const std::vector<BoardPose>& poses,
                                int first_seed, Photographer shoot) {
    std::vector<BoardPhoto> photos;
    // Every pose gets its own photo seed: five poses from 400 on use 400 to 404.
    for (std::size_t i = 0; i < poses.size(); ++i)
        photos.push_back(shoot(lens, poses[i], first_seed + static_cast<int>(i)));
    return detected_views(photos);
}

using ViewMaker = std::function<CalibrationViews(const TestLens&, int count, unsigned seed)>;

// Fits the full and the chosen model to the same views in every trial, so a difference between the
// two printed lines comes from the choice of terms and not from the pictures.
void survey(const std::string& population, const TestLens& lens, const std::string& lens_name,
            const ViewMaker& make) {
    for (const int count : {5, 9, 20}) {
        std::vector<Judged> full;
        std::vector<Judged> chosen;
        for (int trial = 0; trial < seeds(); ++trial) {
            // Fixed by trial and count, so a run can be repeated: trial 2 with 9 views gives 5000
            // + 62 + 9 = 5071. The counts differ by 4, 11 and 15, never by a multiple of 31, so no
            // two sets of one survey share a seed.
            const unsigned seed =
                5000u + 31u * static_cast<unsigned>(trial) + static_cast<unsigned>(count);
            const CalibrationViews views = make(lens, count, seed);
            // Detection may have dropped views; sets left with fewer than three are not fitted and
            // do not count in n.
            if (views.image_points.size() < 3) continue;
            // A fit that OpenCV gives up on only loses its trial. If the full fit succeeds and the
            // chosen one throws, the first result is kept, so n can differ between the two lines.
            try {
                if (auto j =
                        judge(lens, views, fit_lens_terms(views, lens.frame, DistortionTerms{})))
                    full.push_back(*j);
                if (auto j = judge(lens, views, fit_lens(views, lens.frame))) chosen.push_back(*j);
            } catch (const cv::Exception&) {
            }
        }
        const std::string label = population + " " + lens_name + " " + std::to_string(count);
        summarise(label + " full", full);
        summarise(label + " chosen", chosen);
    }
}

// Distortion follows OpenCV's order k1, k2, p1, p2, k3, so index 4 is k3 and indices 2 and 3 are
// the tangential terms. The names are also what ORVELLE_SURVEY_LENS is searched in: \"k3=\" would
// pick the first three.
std::vector<std::pair<std::string, TestLens>> survey_lenses() {
    TestLens plain;
    TestLens negative_k3;
    negative_k3.distortion[4] = -0.05;
    TestLens positive_k3;
    positive_k3.distortion[4] = 0.1;
    TestLens tangential;
    tangential.distortion[2] = 0.002;
    tangential.distortion[3] = -0.0015;
    return {{"k3=0", plain},
            {"k3=-0.05", negative_k3},
            {"k3=+0.1", positive_k3},
            {"p=.002,-.0015", tangential}};
}

TEST(RemainingErrorSurvey, DISABLED_EstimateAgainstTruthOverManySets) {
    const char* only = std::getenv("ORVELLE_SURVEY_LENS");
    for (const auto& [name, lens] : survey_lenses()) {
        if (only && name.find(only) == std::string::npos) continue;
        if (wanted("points")) {
            survey("points", lens, name, [](const TestLens& l, int count, unsigned seed) {
                return noisy_views(l, random_poses(count, seed), 0.1, seed);
            });
        }
        if (wanted("checker")) {
            // Uses poses that show the whole board, because a plain board is always matched to all
            // 48 points. The ChArUco survey can take any random poses, as its corners carry ids.
            survey("checker", lens, name, [](const TestLens& l, int count, unsigned seed) {
                return rendered_views(l, whole_board_poses(count, seed), static_cast<int>(seed),
                                      letter_view);
            });
        }
        if (wanted("charuco")) {
            survey("charuco", lens, name, [](const TestLens& l, int count, unsigned seed) {
                return rendered_views(l, random_poses(count, seed), static_cast<int>(seed),
                                      charuco_view);
            });
        }
    }
}

// The fixed rendered sets the other tests use, full model against chosen.
TEST(RemainingErrorSurvey, DISABLED_FixedRenderedSets) {
    // The unchanged test lens, the same as \"k3=0\" in the survey.
    const TestLens lens;
    const struct {
        const char* name;
        std::vector<BoardPose> poses;
        int first_seed;
    } sets[] = {{"three central", three_central_poses(), 1},
                {"well spread", well_spread_poses(), 1},
                {"avoiding top right", poses_avoiding_top_right(), 1},
                {"whole 5", whole_board_poses(5, 629), 400},
                {"whole 9", whole_board_poses(9, 633), 400},
                {"whole 20", whole_board_poses(20, 582), 200}};
    for (const auto& set : sets) {
        const CalibrationViews views = rendered_views(lens, set.poses, set.first_seed, letter_view);
        const auto full = judge(lens, views, fit_lens_terms(views, lens.frame, DistortionTerms{}));
        const auto chosen = judge(lens, views, fit_lens(views, lens.frame));
        // -1 marks a fit without an estimate; a real k3 or p flag prints as 0 or 1.
        std::printf("%-20s full est %7.3f true %7.3f   chosen est %7.3f true %7.3f k3 %d p %d\n",
                    set.name, full ? full->estimate : -1, full ? full->truth : -1,
                    chosen ? chosen->estimate : -1, chosen ? chosen->truth : -1,
                    chosen ? chosen->terms.sixth_order : -1,
                    chosen ? chosen->terms.tangential : -1);
    }
}

// Board photographs from a folder (ORVELLE_SURVEY_FOLDER, board_*.png) taken
// with a known lens: focal length ORVELLE_SURVEY_FOCAL px, centred, k1 and
// k2 from ORVELLE_SURVEY_K1 and ORVELLE_SURVEY_K2.
TEST(RemainingErrorSurvey, DISABLED_PhotographsInAFolder) {
    const char* folder = std::getenv("ORVELLE_SURVEY_FOLDER");
    const char* focal = std::getenv("ORVELLE_SURVEY_FOCAL");
    const char* k1 = std::getenv("ORVELLE_SURVEY_K1");
    const char* k2 = std::getenv("ORVELLE_SURVEY_K2");
    // All four values are needed, since without the lens there is no truth to compare with; the
    // test is then skipped, not failed.
    if (!folder || !focal || !k1 || !k2) GTEST_SKIP() << "no folder or lens given";
    std::vector<cv::String> names;
    cv::glob(std::string(folder) + "/board_*.png", names);
    std::vector<BoardPhoto> photos;
    // Only the picture is filled in, which is all that detection reads.
    for (const cv::String& name : names) photos.push_back({cv::imread(name), {}});
    ASSERT_FALSE(photos.empty());
    TestLens lens;
    // The first photograph's size stands for all, so the folder should hold pictures of one size
    // from one lens.
    lens.frame = photos.front().image.size();
    const double f = std::atof(focal);
    // The centre counts pixel centres from 0, so a width of 4608 puts it at 2303.5.
    lens.matrix = cv::Matx33d(f, 0, (lens.frame.width - 1) / 2.0, 0, f,
                              (lens.frame.height - 1) / 2.0, 0, 0, 1);
    lens.distortion = cv::Vec<double, 5>(std::atof(k1), std::atof(k2), 0, 0, 0);
    const CalibrationViews views = detected_views(photos);
    // Three models on the same views: all terms, the automatic choice, and neither the sixth-order
    // nor the tangential terms. The last shows what the optional terms bring.
    const FittedLens full = fit_lens_terms(views, lens.frame, DistortionTerms{});
    const FittedLens picked = fit_lens(views, lens.frame);
    const FittedLens fewest = fit_lens_terms(views, lens.frame, DistortionTerms{false, false});
    for (const FittedLens* fitted : {&full, &picked, &fewest}) {
        const auto judged = judge(lens, views, *fitted);
        // Read as doubles in the order k1, k2, p1, p2, k3, so the fit must supply at least five
        // coefficients of that type.
        const cv::Mat& c = fitted->coeffs;
        std::printf(
            "%zu views, rms %.3f, k3 %d p %d: estimate %.3f true %.3f  f %.1f coeffs "
            "%.4f %.4f %.5f %.5f %.4f\n",
            views.image_points.size(), fitted->rms, fitted->terms.sixth_order,
            fitted->terms.tangential, judged ? judged->estimate : -1.0,
            judged ? judged->truth : -1.0, fitted->matrix.at<double>(0, 0), c.at<double>(0),
            c.at<double>(1), c.at<double>(2), c.at<double>(3), c.at<double>(4));
    }
}

}  // namespace
}  // namespace orvelle::testing
