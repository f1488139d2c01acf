/*
 * Recovers where a pinhole camera stood over the flat board from a homography that maps board
 * inches to picture pixels. Both entry points, one for stored corrections and one for a measured
 * rectangle, first take the intrinsic matrix of the cropped, lens-corrected picture, then hand it
 * with their homography to the same pose solver. Missing input or an impossible pose comes back as
 * a reason instead of a position, and the text function prints whichever it is given.
 */
#include "processing/camera_position.h"

#include <cmath>

#include "calibration/calibration.h"
#include "support/number_format.h"

namespace orvelle {

namespace {

cv::Vec3d column(const cv::Matx33d& m, int c) { return {m(0, c), m(1, c), m(2, c)}; }

// The intrinsic matrix of the lens-corrected picture: the lens stage's new
// camera matrix, its principal point moved by the crop.
std::optional<cv::Matx33d> corrected_picture_camera(const CameraCalibration& lens) {
    // The matrix is worked out for the size of the calibration photographs, so a calibration
    // without that size is of no use here.
    if (!lens.is_calibrated() || !lens.quality) return std::nullopt;
    const cv::Size frame = lens.quality->image_size;
    if (frame.width <= 0 || frame.height <= 0) return std::nullopt;
    const UndistortedFrame geometry = lens.undistorted_geometry(frame);
    cv::Matx33d camera;
    // The Mat is only a header over camera.val, so the conversion writes straight into the Matx.
    geometry.new_matrix.convertTo(cv::Mat(3, 3, CV_64F, camera.val), CV_64F);
    // Cropping moves the pixel origin: a principal point at x = 1010 with crop.x = 10 ends up at
    // 1000. The focal lengths stay as they are.
    camera(0, 2) -= geometry.crop.x;
    camera(1, 2) -= geometry.crop.y;
    return camera;
}

}  // namespace

std::optional<CameraPosition> camera_over_board(const cv::Matx33d& camera,
                                                const cv::Matx33d& board_to_picture) {
    // K^-1 G = s [r1 r2 t]: the board's axes and origin in camera space.
    const cv::Matx33d m = camera.inv() * board_to_picture;
    cv::Vec3d r1 = column(m, 0), r2 = column(m, 1), t = column(m, 2);
    const double n1 = cv::norm(r1), n2 = cv::norm(r2);
    // Written as a negated comparison so that NaN is turned away along with zero.
    if (!(n1 > 0) || !(n2 > 0) || !std::isfinite(n1 + n2)) return std::nullopt;
    // A homography is known only up to a factor, but rotation columns have length 1, so the mean
    // of the two lengths sets the scale. Lengths 0.049 and 0.051 give 20, and a t[2] of 1.1
    // becomes 22 inches.
    double scale = 2.0 / (n1 + n2);
    // The board lies in front of the camera.
    if (t[2] < 0) scale = -scale;
    r1 *= scale, r2 *= scale, t *= scale;
    // The nearest rotation to the two measured axes and their normal.
    const cv::Vec3d r3 = r1.cross(r2);
    const cv::Matx33d approximate(r1[0], r2[0], r3[0], r1[1], r2[1], r3[1], r1[2], r2[2], r3[2]);
    cv::SVD svd(cv::Mat(approximate), cv::SVD::FULL_UV);
    cv::Matx33d rotation = cv::Matx33d(cv::Mat(svd.u * svd.vt));
    // r3 is the cross product of r1 and r2, so a reflection can only turn up when the two axes are
    // practically parallel.
    if (cv::determinant(rotation) < 0) return std::nullopt;
    // The camera centre is the board point X where R X + t = 0. With no rotation and t = (-7, -6,
    // 22) it is (7, 6, -22): height 22 over (7, 6).
    const cv::Vec3d centre = -(rotation.t() * t);
    // Board z points away from the camera (x right, y down): the camera has
    // a negative z.
    if (!std::isfinite(centre[0] + centre[1] + centre[2]) || !(centre[2] < 0)) return std::nullopt;
    return CameraPosition{-centre[2], {centre[0], centre[1]}};
}

CameraPlacement camera_from_corrections(const CameraCalibration* lens,
                                        const std::optional<PerspectiveWarp>& perspective,
                                        double perspective_px_per_inch) {
    if (lens == nullptr || !lens->is_calibrated()) return {std::nullopt, "no lens calibration"};
    if (!perspective || perspective->matrix.empty()) {
        return {std::nullopt, "no perspective correction"};
    }
    const std::optional<cv::Matx33d> camera = corrected_picture_camera(*lens);
    if (!camera) {
        return {std::nullopt,
                "the lens calibration does not record the size of its photographs; calibrate "
                "the lens again"};
    }
    // Also stops NaN and infinity before they reach the matrix product.
    if (!(perspective_px_per_inch > 0) || !std::isfinite(perspective_px_per_inch)) {
        return {std::nullopt, "the perspective correction has no output density"};
    }
    cv::Matx33d warp;
    perspective->matrix.convertTo(cv::Mat(3, 3, CV_64F, warp.val), CV_64F);
    // Board inches -> warped pixels -> lens-corrected pixels.
    const cv::Matx33d density(perspective_px_per_inch, 0, 0, 0, perspective_px_per_inch, 0, 0, 0,
                              1);
    // The product applies right to left: at 100 pixels per inch, board point (7.2, 6.1) becomes
    // warped pixel (720, 610), which the inverse warp takes back to the lens-corrected picture.
    const std::optional<CameraPosition> position = camera_over_board(*camera, warp.inv() * density);
    if (!position)
        return {std::nullopt, "the perspective correction does not fit the lens calibration"};
    return {position, ""};
}

CameraPlacement camera_from_rectangle(const CameraCalibration* lens,
                                      const cv::Matx33d& board_to_picture) {
    if (lens == nullptr || !lens->is_calibrated()) return {std::nullopt, "no lens calibration"};
    const std::optional<cv::Matx33d> camera = corrected_picture_camera(*lens);
    if (!camera) {
        return {std::nullopt,
                "the lens calibration does not record the size of its photographs; calibrate "
                "the lens again"};
    }
    // This homography already starts from inches, so it needs neither a density nor an inverse.
    const std::optional<CameraPosition> position = camera_over_board(*camera, board_to_picture);
    if (!position) return {std::nullopt, "the scale's rectangle does not fit the lens calibration"};
    return {position, ""};
}

std::string camera_position_text(const CameraPlacement& placement, LengthUnit unit) {
    if (!placement.position) return "Camera position: not known (" + placement.unknown + ")";
    const CameraPosition& p = *placement.position;
    // Lengths are held in inches and converted only for display; units other than inches are shown
    // without decimals.
    const int decimals = unit == LengthUnit::inches ? 1 : 0;
    const std::string symbol = unit_key(unit);
    return "Camera position: " + format_fixed(to_unit(p.height, unit), decimals) + " " + symbol +
           " above the board, over (" + format_fixed(to_unit(p.nadir.x, unit), decimals) + ", " +
           format_fixed(to_unit(p.nadir.y, unit), decimals) + ") " + symbol;
}

}  // namespace orvelle
