#include "corrections/correction_chain.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <string>

#include "calibration/calibration.h"
#include "calibration/spatial_calibration.h"

namespace orvelle {

namespace {

std::string size_text(cv::Size size) {
    return std::to_string(size.width) + " x " + std::to_string(size.height);
}

}  // namespace

SpatialMapMismatch::SpatialMapMismatch(cv::Size map_size, cv::Size picture_size)
    : std::runtime_error("the spatial correction map is " + size_text(map_size) +
                         " pixels but the picture is " + size_text(picture_size)),
      map_size(map_size),
      picture_size(picture_size) {}

cv::Mat adjust_brightness_contrast(const cv::Mat& frame, const ImageAdjustment& adjustment) {
    cv::Mat adjusted;
    adjust_brightness_contrast(frame, adjustment, adjusted);
    return adjusted;
}

void adjust_brightness_contrast(const cv::Mat& frame, const ImageAdjustment& adjustment,
                                cv::Mat& adjusted) {
    if (frame.depth() != CV_8U) {
        cv::convertScaleAbs(frame, adjusted, adjustment.contrast, adjustment.brightness);
        return;
    }
    // Every 8-bit value maps to one output value, so the table is built by
    // convertScaleAbs itself (identical rounding) and applied as a lookup:
    // the same picture for a fraction of the work on a full camera frame.
    cv::Mat values(1, 256, CV_8U);
    for (int v = 0; v < 256; ++v) values.at<uchar>(v) = static_cast<uchar>(v);
    cv::Mat table;
    cv::convertScaleAbs(values, table, adjustment.contrast, adjustment.brightness);
    cv::LUT(frame, table, adjusted);
}

namespace {

// How far (as a share of the frame) a lens's principal point may lie from the
// photo's middle: real lenses stay within a few percent, while a photo of
// another resolution puts it a fifth or more of the frame away.
constexpr double kPrincipalPointSpread = 0.1;

std::optional<std::string> lens_size_problem(cv::Size frame_size, const CameraCalibration* lens) {
    if (!lens || !lens->is_calibrated()) return std::nullopt;
    const auto& quality = lens->quality;
    if (!quality) {
        // Records from before the photos' size was kept: the principal point
        // lies near the middle of the photos the lens was calibrated on, so a
        // photo whose middle is far from it was taken at another size.
        const cv::Mat& m = *lens->camera_matrix;
        const double cx = m.at<double>(0, 2), cy = m.at<double>(1, 2);
        const bool near_middle = std::abs(cx - (frame_size.width - 1) / 2.0) <=
                                     kPrincipalPointSpread * frame_size.width &&
                                 std::abs(cy - (frame_size.height - 1) / 2.0) <=
                                     kPrincipalPointSpread * frame_size.height;
        if (near_middle) return std::nullopt;
        return "The photo is " + size_text(frame_size) +
               " pixels, but the lens calibration (which does not record its photos' size) "
               "centres its model at (" +
               std::to_string(static_cast<int>(std::lround(cx))) + ", " +
               std::to_string(static_cast<int>(std::lround(cy))) +
               "): it was made on photos of another size. Take the photo at that size, or "
               "calibrate the lens again.";
    }
    if (quality->image_size == frame_size) return std::nullopt;
    return "The photo is " + size_text(frame_size) +
           " pixels but the lens calibration was made on photos of " +
           size_text(quality->image_size) +
           " pixels: take the photo at that size, or calibrate the lens again.";
}

}  // namespace

cv::Mat undistort_lens(const cv::Mat& picture, const CameraCalibration& lens) {
    if (const auto problem = lens_size_problem(picture.size(), &lens))
        throw std::runtime_error(*problem);
    return lens.is_calibrated() ? lens.undistort_image(picture) : picture;
}

namespace {

// undistort_lens without the maps of the whole frame (see undistort_region).
cv::Mat undistort_lens_strips(const cv::Mat& picture, const CameraCalibration& lens) {
    if (const auto problem = lens_size_problem(picture.size(), &lens))
        throw std::runtime_error(*problem);
    if (!lens.is_calibrated()) return picture;
    const cv::Size size = lens.undistorted_geometry(picture.size()).crop.size();
    return lens.undistort_region(picture, cv::Rect(cv::Point(), size));
}

}  // namespace

cv::Mat correct_spatial(const cv::Mat& picture, const SpatialCalibration& spatial) {
    if (spatial.is_calibrated() && spatial.map_x && spatial.map_x->size() != picture.size())
        throw SpatialMapMismatch(spatial.map_x->size(), picture.size());
    return spatial.apply_correction(picture);
}

cv::Mat warp_perspective(const cv::Mat& picture, const PerspectiveWarp& warp) {
    cv::Mat warped;
    cv::warpPerspective(picture, warped, warp.matrix, warp.size);
    return warped;
}

std::optional<std::string> frame_size_problem(cv::Size frame_size, const Corrections& corrections) {
    if (auto problem = lens_size_problem(frame_size, corrections.lens)) return problem;
    cv::Size lens_output = frame_size;
    if (corrections.lens && corrections.lens->is_calibrated())
        lens_output = corrections.lens->undistorted_geometry(frame_size).crop.size();
    const SpatialCalibration* spatial = corrections.spatial;
    if (spatial && spatial->is_calibrated() && spatial->map_x) {
        const cv::Size expected = spatial->measured_after_perspective && corrections.perspective
                                      ? corrections.perspective->size
                                      : lens_output;
        if (spatial->map_x->size() != expected) {
            return "The spatial correction map is " + size_text(spatial->map_x->size()) +
                   " pixels but the photo of " + size_text(frame_size) + " pixels comes to " +
                   size_text(expected) +
                   " there: take the photo at the size the grid was photographed at, or "
                   "calibrate the grid again.";
        }
    }
    return std::nullopt;
}

namespace {

bool is_identity(const ImageAdjustment& adjustment) {
    return adjustment.brightness == 0 && adjustment.contrast == 1.0;
}

// The rectangle of the undistorted picture (of `size`) that a warp reads:
// the box of the output's corners taken back through the warp, widened by
// the interpolation's reach. The whole picture when the warp's horizon
// crosses the output, where the box would not hold.
cv::Rect warp_source(const cv::Mat& inverse, cv::Size output, cv::Size size) {
    const cv::Rect whole(cv::Point(), size);
    const double xs[] = {0.0, output.width - 1.0};
    const double ys[] = {0.0, output.height - 1.0};
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    for (const double x : xs) {
        for (const double y : ys) {
            const double w = inverse.at<double>(2, 0) * x + inverse.at<double>(2, 1) * y +
                             inverse.at<double>(2, 2);
            if (!(w > 0.0)) return whole;
            const double u = (inverse.at<double>(0, 0) * x + inverse.at<double>(0, 1) * y +
                              inverse.at<double>(0, 2)) /
                             w;
            const double v = (inverse.at<double>(1, 0) * x + inverse.at<double>(1, 1) * y +
                              inverse.at<double>(1, 2)) /
                             w;
            left = std::min(left, u);
            right = std::max(right, u);
            top = std::min(top, v);
            bottom = std::max(bottom, v);
        }
    }
    // Bilinear reads reach the next pixel; two more keep clear of rounding.
    constexpr double kReach = 3.0;
    if (!(right - left < 4.0 * size.width && bottom - top < 4.0 * size.height)) return whole;
    const cv::Point from(static_cast<int>(std::max(std::floor(left - kReach), -1.0)),
                         static_cast<int>(std::max(std::floor(top - kReach), -1.0)));
    const cv::Point to(static_cast<int>(std::min(std::ceil(right + kReach), size.width + 1.0)),
                       static_cast<int>(std::min(std::ceil(bottom + kReach), size.height + 1.0)));
    const cv::Rect source = cv::Rect(from, to) & whole;
    // A warp that reads nothing of the picture still makes its black output.
    return source.empty() ? whole : source;
}

// The warp of a picture of which only `source` (of the whole picture) is at
// hand: the same inverse map, moved by the part's corner.
cv::Mat warp_part(const cv::Mat& part, cv::Point corner, const cv::Mat& inverse, cv::Size output) {
    cv::Mat moved = inverse.clone();
    for (int c = 0; c < 3; ++c) {
        moved.at<double>(0, c) -= corner.x * inverse.at<double>(2, c);
        moved.at<double>(1, c) -= corner.y * inverse.at<double>(2, c);
    }
    cv::Mat warped;
    cv::warpPerspective(part, warped, moved, output, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
    return warped;
}

cv::Mat run_chain(cv::Mat picture, const Corrections& corrections) {
    // An 8-bit frame comes through an identity adjustment unchanged.
    if (picture.depth() != CV_8U || !is_identity(corrections.adjustment))
        picture = adjust_brightness_contrast(picture, corrections.adjustment);
    const SpatialCalibration* spatial =
        corrections.spatial && corrections.spatial->is_calibrated() ? corrections.spatial : nullptr;
    // The map belongs in the picture space its grid was photographed in.
    const bool map_after_warp = spatial && spatial->measured_after_perspective;
    const CameraCalibration* lens = corrections.lens;
    // A matrix the warp cannot take is left for the warp to refuse.
    const bool warp_next =
        corrections.perspective && corrections.perspective->matrix.size() == cv::Size(3, 3) &&
        corrections.perspective->matrix.channels() == 1 && (!spatial || map_after_warp);
    if (lens && lens->is_calibrated() && warp_next) {
        if (const auto problem = lens_size_problem(picture.size(), lens))
            throw std::runtime_error(*problem);
        // The warp's inverse as the warp itself would take it.
        cv::Mat inverse;
        corrections.perspective->matrix.convertTo(inverse, CV_64F);
        cv::invert(inverse, inverse);
        const cv::Size lens_output = lens->undistorted_geometry(picture.size()).crop.size();
        const cv::Rect source = warp_source(inverse, corrections.perspective->size, lens_output);
        picture = lens->undistort_region(picture, source);
        picture = warp_part(picture, source.tl(), inverse, corrections.perspective->size);
    } else {
        if (lens) picture = undistort_lens_strips(picture, *lens);
        if (spatial && !map_after_warp) picture = correct_spatial(picture, *spatial);
        if (corrections.perspective) picture = warp_perspective(picture, *corrections.perspective);
    }
    if (map_after_warp) picture = correct_spatial(picture, *spatial);
    return picture;
}

}  // namespace

cv::Mat correct_capture(const cv::Mat& frame, const Corrections& corrections) {
    cv::Mat picture = run_chain(frame, corrections);
    // No stage applied: the caller's frame must not be handed out as the capture.
    return picture.data == frame.data ? picture.clone() : picture;
}

cv::Mat correct_capture(cv::Mat&& frame, const Corrections& corrections) {
    cv::Mat own = std::move(frame);
    frame.release();
    return run_chain(std::move(own), corrections);
}

bool lens_correction_done(PictureOrigin origin, bool correct_loaded_pictures) {
    return origin == PictureOrigin::capture || !correct_loaded_pictures;
}

cv::Mat lens_corrected(const cv::Mat& picture, const CameraCalibration& lens,
                       bool correction_done) {
    return correction_done ? picture : undistort_lens(picture, lens);
}

}  // namespace orvelle
