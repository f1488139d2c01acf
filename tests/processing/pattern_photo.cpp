/*
 * Builds a synthetic photograph of the printed perspective target. The page is rendered once and
 * kept, and each call maps the target's corners onto the corners named by the shot, on a canvas of
 * twice the photo's size that is then averaged down. Blur and noise follow in floating point, and
 * the last step rounds to 8 bits. Both mappings count pixel centres as whole numbers, so changing
 * one alone shifts the picture by part of a pixel.
 */
#include "pattern_photo.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "fakes/temp_home.h"
#include "patterns/calibration_patterns.h"

namespace orvelle::testing {

namespace {

constexpr int kDpi = 150;

// The target page rendered once per test program.
const cv::Mat& rendered_page() {
    static const cv::Mat page = [] {
        TempDir dir;
        const auto pdf = dir.path() / "perspective.pdf";
        write_perspective_pattern(pdf);
        const auto stem = dir.path() / "page";
        std::string output;
        const int code = run_command("pdftoppm -r " + std::to_string(kDpi) + " -singlefile '" +
                                         pdf.string() + "' '" + stem.string() + "'",
                                     &output);
        EXPECT_EQ(code, 0) << output;
        return cv::imread(stem.string() + ".ppm", cv::IMREAD_COLOR);
    }();
    return page;
}

// Page pixel of a point of the target rectangle given in inches from its
// top-left corner (pixel centres at whole numbers).
cv::Point2d page_pixel(double x_inches, double y_inches) {
    // The target rectangle starts half an inch inside the page: at 150 dpi its corner (0, 0) lands
    // on 0.5 * 150 - 0.5 = 74.5.
    return {(0.5 + x_inches) * kDpi - 0.5, (0.5 + y_inches) * kDpi - 0.5};
}

}  // namespace

cv::Mat pattern_photo(const PatternShot& shot) {
    const cv::Mat& page = rendered_page();
    if (page.empty()) return {};
    const cv::Point2f on_page[4] = {page_pixel(0, 0), page_pixel(16, 0), page_pixel(16, 10),
                                    page_pixel(0, 10)};
    // Twice the photo's size: pixel centres x' = 2x + 0.5.
    cv::Point2f on_double[4];
    for (int i = 0; i < 4; ++i) {
        on_double[i] = cv::Point2f(static_cast<float>(2 * shot.corners[i].x + 0.5),
                                   static_cast<float>(2 * shot.corners[i].y + 0.5));
    }
    const cv::Mat homography = cv::getPerspectiveTransform(on_page, on_double);
    cv::Mat large(shot.photo_size * 2, CV_8UC3, cv::Scalar::all(shot.board));
    // The transparent border leaves pixels outside the page untouched, so the board grey filled in
    // above stays visible around the sheet.
    cv::warpPerspective(page, large, homography, large.size(), cv::INTER_LINEAR,
                        cv::BORDER_TRANSPARENT);
    cv::Mat photo;
    cv::resize(large, photo, shot.photo_size, 0, 0, cv::INTER_AREA);
    cv::Mat level;
    // Floating point holds noisy values below 0 or above 255 until the final conversion clamps
    // them.
    photo.convertTo(level, CV_32FC3);
    if (shot.blur_sigma > 0) cv::GaussianBlur(level, level, cv::Size(0, 0), shot.blur_sigma);
    if (shot.noise_sigma > 0) {
        cv::Mat noise(level.size(), CV_32FC3);
        cv::RNG rng(shot.seed);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, shot.noise_sigma);
        level += noise;
    }
    level.convertTo(photo, CV_8UC3);
    return photo;
}

}  // namespace orvelle::testing
