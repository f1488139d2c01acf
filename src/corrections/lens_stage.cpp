#include "corrections/lens_stage.h"

#include <cmath>
#include <opencv2/calib3d.hpp>
#include <stdexcept>

#include "calibration/calibration.h"
#include "corrections/picture_history.h"

namespace orvelle {

namespace {

// How far (as a share of the frame) a lens's principal point may lie from the
// photo's middle: real lenses stay within a few percent, while a photo of
// another resolution puts it a fifth or more of the frame away.
constexpr double kPrincipalPointSpread = 0.1;

std::optional<std::string> lens_size_problem(cv::Size frame_size, const CameraCalibration& lens) {
    if (!lens.is_calibrated()) return std::nullopt;
    const auto& quality = lens.quality;
    if (!quality) {
        // Records from before the photos' size was kept: the principal point
        // lies near the middle of the photos the lens was calibrated on, so a
        // photo whose middle is far from it was taken at another size.
        const cv::Mat& m = *lens.camera_matrix;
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

void refuse_other_size(const cv::Mat& picture, const CameraCalibration& lens) {
    if (const auto problem = lens_size_problem(picture.size(), lens))
        throw std::runtime_error(*problem);
}

}  // namespace

cv::Mat undistort_lens(const cv::Mat& picture, const CameraCalibration& lens) {
    refuse_other_size(picture, lens);
    return lens.is_calibrated() ? lens.undistort_image(picture) : picture;
}

cv::Mat lens_corrected(const cv::Mat& picture, const CameraCalibration& lens,
                       bool correction_done) {
    return correction_done ? picture : undistort_lens(picture, lens);
}

std::optional<StoredModelProblem> LensStage::model_problem(const CameraCalibration& lens) {
    if (!lens.load_error) return std::nullopt;
    return StoredModelProblem{"lens calibration", lens.calibration_file(), *lens.load_error};
}

cv::Mat LensStage::apply(cv::Mat picture) const {
    // Without the maps of the whole frame (see undistort_region).
    refuse_other_size(picture, lens_);
    return lens_.undistort_region(picture, cv::Rect(cv::Point(), output_size(picture.size())));
}

cv::Size LensStage::output_size(cv::Size input) const {
    return lens_.undistorted_geometry(input).crop.size();
}

std::optional<std::string> LensStage::size_problem(cv::Size input, cv::Size) const {
    return lens_size_problem(input, lens_);
}

void LensStage::forward(std::vector<cv::Point2d>& points, cv::Size input) const {
    const UndistortedFrame frame = lens_.undistorted_geometry(input);
    std::vector<cv::Point2d> undistorted;
    cv::undistortPoints(points, undistorted, *lens_.camera_matrix, *lens_.dist_coeffs,
                        cv::noArray(), frame.new_matrix);
    for (cv::Point2d& point : undistorted) point -= cv::Point2d(frame.crop.tl());
    points = std::move(undistorted);
}

void LensStage::backward(std::vector<cv::Point2d>& points, cv::Size input) const {
    // Back through the crop and the new camera matrix, then through the lens
    // model forwards.
    const UndistortedFrame frame = lens_.undistorted_geometry(input);
    const cv::Mat& m = frame.new_matrix;
    std::vector<cv::Point3d> rays;
    for (const cv::Point2d& point : points) {
        const cv::Point2d p = point + cv::Point2d(frame.crop.tl());
        rays.emplace_back((p.x - m.at<double>(0, 2)) / m.at<double>(0, 0),
                          (p.y - m.at<double>(1, 2)) / m.at<double>(1, 1), 1.0);
    }
    std::vector<cv::Point2d> distorted;
    cv::projectPoints(rays, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), *lens_.camera_matrix,
                      *lens_.dist_coeffs, distorted);
    points = std::move(distorted);
}

void LensStage::note(PictureHistory& history) const { history.lens = true; }

cv::Mat LensStage::apply_region(const cv::Mat& picture, cv::Rect region) const {
    return lens_.undistort_region(picture, region);
}

}  // namespace orvelle
