#include "corrections/point_corrections.h"

#include <algorithm>
#include <limits>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "calibration/calibration.h"
#include "calibration/spatial_calibration.h"

namespace orvelle {

namespace {

// The undistorted picture's pixels come from the lens stage's own framing,
// so the points go through the same new camera matrix and crop.
std::vector<cv::Point2d> undistort_points(const std::vector<cv::Point2d>& points, cv::Size size,
                                          const CameraCalibration& lens) {
    const UndistortedFrame frame = lens.undistorted_geometry(size);
    std::vector<cv::Point2d> undistorted;
    cv::undistortPoints(points, undistorted, *lens.camera_matrix, *lens.dist_coeffs, cv::noArray(),
                        frame.new_matrix);
    for (cv::Point2d& point : undistorted) point -= cv::Point2d(frame.crop.tl());
    return undistorted;
}

cv::Point2d map_at(const cv::Mat& map_x, const cv::Mat& map_y, int x, int y) {
    return {map_x.at<float>(y, x), map_y.at<float>(y, x)};
}

// The grid map says, for each output pixel, which source position it shows;
// a source point therefore lands where the map points at it. The nearest
// map entry gives the pixel, one linear step within its cell the fraction.
cv::Point2d through_grid_map(const cv::Point2d& source, const cv::Mat& map_x,
                             const cv::Mat& map_y) {
    double best = std::numeric_limits<double>::infinity();
    cv::Point nearest(0, 0);
    for (int y = 0; y < map_x.rows; ++y) {
        const float* xs = map_x.ptr<float>(y);
        const float* ys = map_y.ptr<float>(y);
        for (int x = 0; x < map_x.cols; ++x) {
            const double dx = xs[x] - source.x;
            const double dy = ys[x] - source.y;
            const double distance = dx * dx + dy * dy;
            if (distance < best) {
                best = distance;
                nearest = {x, y};
            }
        }
    }
    if (map_x.cols < 2 || map_x.rows < 2) return cv::Point2d(nearest);
    const int x0 = std::min(nearest.x, map_x.cols - 2);
    const int y0 = std::min(nearest.y, map_x.rows - 2);
    const cv::Point2d origin = map_at(map_x, map_y, nearest.x, nearest.y);
    const cv::Point2d along_x = map_at(map_x, map_y, x0 + 1, y0) - map_at(map_x, map_y, x0, y0);
    const cv::Point2d along_y = map_at(map_x, map_y, x0, y0 + 1) - map_at(map_x, map_y, x0, y0);
    const double determinant = along_x.x * along_y.y - along_x.y * along_y.x;
    if (determinant == 0.0) return cv::Point2d(nearest);
    const cv::Point2d offset = source - origin;
    const double step_x = (offset.x * along_y.y - offset.y * along_y.x) / determinant;
    const double step_y = (along_x.x * offset.y - along_x.y * offset.x) / determinant;
    return {nearest.x + step_x, nearest.y + step_y};
}

// Where undistorted points of the lens stage's cropped picture were in the
// frame: back through the crop and the new camera matrix, then through the
// lens model forwards.
std::vector<cv::Point2d> distort_points(const std::vector<cv::Point2d>& points, cv::Size size,
                                        const CameraCalibration& lens) {
    const UndistortedFrame frame = lens.undistorted_geometry(size);
    const cv::Mat& m = frame.new_matrix;
    std::vector<cv::Point3d> rays;
    for (const cv::Point2d& point : points) {
        const cv::Point2d p = point + cv::Point2d(frame.crop.tl());
        rays.emplace_back((p.x - m.at<double>(0, 2)) / m.at<double>(0, 0),
                          (p.y - m.at<double>(1, 2)) / m.at<double>(1, 1), 1.0);
    }
    std::vector<cv::Point2d> distorted;
    cv::projectPoints(rays, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), *lens.camera_matrix,
                      *lens.dist_coeffs, distorted);
    return distorted;
}

const SpatialCalibration* grid_map_of(const Corrections& corrections) {
    const SpatialCalibration* spatial = corrections.spatial;
    if (spatial != nullptr && spatial->is_calibrated() && spatial->map_x && spatial->map_y)
        return spatial;
    return nullptr;
}

// The map's source position at a corrected point, between its entries.
cv::Point2d map_value(const SpatialCalibration& spatial, cv::Point2d at) {
    cv::Mat x, y;
    cv::getRectSubPix(*spatial.map_x, cv::Size(1, 1), cv::Point2f(at), x, CV_32F);
    cv::getRectSubPix(*spatial.map_y, cv::Size(1, 1), cv::Point2f(at), y, CV_32F);
    return {x.at<float>(0, 0), y.at<float>(0, 0)};
}

}  // namespace

std::vector<cv::Point2d> correct_points(const std::vector<cv::Point2d>& points, cv::Size frame_size,
                                        const Corrections& corrections) {
    std::vector<cv::Point2d> moved = points;
    if (moved.empty()) return moved;
    if (corrections.lens != nullptr && corrections.lens->is_calibrated()) {
        moved = undistort_points(moved, frame_size, *corrections.lens);
    }
    const SpatialCalibration* spatial = grid_map_of(corrections);
    const auto through_map = [&] {
        for (cv::Point2d& point : moved) {
            point = through_grid_map(point, *spatial->map_x, *spatial->map_y);
        }
    };
    // The map stands where correct_capture runs it: before or after the warp.
    const bool map_after_warp = spatial && spatial->measured_after_perspective;
    if (spatial && !map_after_warp) through_map();
    if (corrections.perspective) {
        std::vector<cv::Point2d> warped;
        cv::perspectiveTransform(moved, warped, corrections.perspective->matrix);
        moved = std::move(warped);
    }
    if (map_after_warp) through_map();
    return moved;
}

std::vector<cv::Point2d> photo_points(const std::vector<cv::Point2d>& points, cv::Size frame_size,
                                      const Corrections& corrections) {
    std::vector<cv::Point2d> moved = points;
    if (moved.empty()) return moved;
    const SpatialCalibration* spatial = grid_map_of(corrections);
    // The map itself says where each corrected pixel came from.
    const auto back_through_map = [&] {
        for (cv::Point2d& point : moved) point = map_value(*spatial, point);
    };
    const bool map_after_warp = spatial && spatial->measured_after_perspective;
    if (map_after_warp) back_through_map();
    if (corrections.perspective) {
        std::vector<cv::Point2d> unwarped;
        cv::perspectiveTransform(moved, unwarped, corrections.perspective->matrix.inv());
        moved = std::move(unwarped);
    }
    if (spatial && !map_after_warp) back_through_map();
    if (corrections.lens != nullptr && corrections.lens->is_calibrated()) {
        moved = distort_points(moved, frame_size, *corrections.lens);
    }
    return moved;
}

}  // namespace orvelle
