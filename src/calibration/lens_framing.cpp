#include "calibration/lens_framing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/calib3d.hpp>
#include <vector>

#include "support/picture_limits.h"

namespace orvelle {

namespace {

// Border pixels between two samples of the frame's edge: the valid region's
// edges are smooth curves, so a finer step changes nothing measurable.
constexpr int kEdgeStep = 8;
// A border sample whose ideal ray does not project back onto it lies where
// the model no longer describes the lens (folded far corners); it bounds
// nothing.
constexpr double kReprojectionTolerance = 0.5;
// A frame's undistorted picture is never more than this many times its size
// a side, whatever the model claims about its far corners.
constexpr int kLargestGrowth = 2;

// The largest upright rectangle of ideal rays (normalised image coordinates)
// that the frame shows completely.
struct RayRectangle {
    double left = -std::numeric_limits<double>::infinity();
    double right = std::numeric_limits<double>::infinity();
    double top = -std::numeric_limits<double>::infinity();
    double bottom = std::numeric_limits<double>::infinity();
};

enum class Edge { left, right, top, bottom };

std::optional<RayRectangle> shown_rays(const cv::Mat& matrix, const cv::Mat& coeffs,
                                       cv::Size size) {
    std::vector<cv::Point2d> border;
    std::vector<Edge> edges;
    const auto sample = [&](Edge edge, int length, auto point_at) {
        const int count = std::max(2, (length - 1) / kEdgeStep + 2);
        for (int i = 0; i < count; ++i) {
            border.push_back(point_at((length - 1) * static_cast<double>(i) / (count - 1)));
            edges.push_back(edge);
        }
    };
    const double last_x = size.width - 1;
    const double last_y = size.height - 1;
    sample(Edge::left, size.height, [](double t) { return cv::Point2d(0.0, t); });
    sample(Edge::right, size.height, [&](double t) { return cv::Point2d(last_x, t); });
    sample(Edge::top, size.width, [](double t) { return cv::Point2d(t, 0.0); });
    sample(Edge::bottom, size.width, [&](double t) { return cv::Point2d(t, last_y); });

    std::vector<cv::Point2d> ideal;
    // Strong distortion at the frame's edge needs more than the default five
    // refinement steps.
    cv::undistortPoints(
        border, ideal, matrix, coeffs, cv::noArray(), cv::noArray(),
        cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 1e-12));
    std::vector<cv::Point3d> rays;
    rays.reserve(ideal.size());
    for (const cv::Point2d& point : ideal) rays.emplace_back(point.x, point.y, 1.0);
    std::vector<cv::Point2d> back;
    cv::projectPoints(rays, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), matrix, coeffs, back);

    RayRectangle shown;
    for (std::size_t i = 0; i < border.size(); ++i) {
        const cv::Point2d& ray = ideal[i];
        if (!std::isfinite(ray.x) || !std::isfinite(ray.y) ||
            !(cv::norm(back[i] - border[i]) <= kReprojectionTolerance)) {
            continue;
        }
        switch (edges[i]) {
            case Edge::left:
                shown.left = std::max(shown.left, ray.x);
                break;
            case Edge::right:
                shown.right = std::min(shown.right, ray.x);
                break;
            case Edge::top:
                shown.top = std::max(shown.top, ray.y);
                break;
            case Edge::bottom:
                shown.bottom = std::min(shown.bottom, ray.y);
                break;
        }
    }
    const bool bounded = std::isfinite(shown.left) && std::isfinite(shown.right) &&
                         std::isfinite(shown.top) && std::isfinite(shown.bottom);
    if (!bounded || shown.left >= shown.right || shown.top >= shown.bottom) return std::nullopt;
    return shown;
}

// Pixels of one side at `focal` px per unit over [low, high], at most
// `largest`; the range is narrowed about its middle when it would be more.
int side_pixels(double& low, double& high, double focal, int largest) {
    const int pixels = static_cast<int>(std::floor((high - low) * focal + 1e-9)) + 1;
    if (pixels <= largest) return pixels;
    const double middle = (low + high) / 2.0;
    const double half = (largest - 1) / (2.0 * focal);
    low = middle - half;
    high = middle + half;
    return largest;
}

UndistortedFrame keep_all_source_pixels(const cv::Mat& matrix, const cv::Mat& coeffs,
                                        cv::Size size) {
    UndistortedFrame frame;
    cv::Rect valid;
    frame.new_matrix = cv::getOptimalNewCameraMatrix(matrix, coeffs, size, 1.0, size, &valid);
    frame.map_size = size;
    frame.crop = valid & cv::Rect(cv::Point(0, 0), size);
    if (frame.crop.empty()) frame.crop = cv::Rect(cv::Point(0, 0), size);
    return frame;
}

UndistortedFrame keep_camera_density(const cv::Mat& matrix, const cv::Mat& coeffs, cv::Size size) {
    cv::Mat camera;
    matrix.convertTo(camera, CV_64F);
    const double fx = camera.at<double>(0, 0);
    const double fy = camera.at<double>(1, 1);
    UndistortedFrame frame;
    std::optional<RayRectangle> shown;
    if (fx > 0.0 && fy > 0.0) shown = shown_rays(camera, coeffs, size);
    if (!shown) {
        // No region the frame shows whole: the frame's own size around the
        // principal point, black where the frame shows nothing.
        frame.new_matrix = (cv::Mat_<double>(3, 3) << fx, 0.0, camera.at<double>(0, 2), 0.0, fy,
                            camera.at<double>(1, 2), 0.0, 0.0, 1.0);
        frame.map_size = size;
        frame.crop = cv::Rect(cv::Point(0, 0), size);
        return frame;
    }
    // Each side at most kLargestGrowth times the frame's, and the whole no
    // larger than the program takes in (a capture it could not open again):
    // a large frame through a strongly barrelled lens loses its rim then,
    // never its density.
    double widest =
        std::min((shown->right - shown->left) * fx + 1, 1.0 * kLargestGrowth * size.width);
    double tallest =
        std::min((shown->bottom - shown->top) * fy + 1, 1.0 * kLargestGrowth * size.height);
    const double area = widest * tallest;
    if (area > static_cast<double>(kMaxPicturePixels)) {
        const double shrink = std::sqrt(static_cast<double>(kMaxPicturePixels) / area);
        widest *= shrink;
        tallest *= shrink;
    }
    const int width = side_pixels(shown->left, shown->right, fx, static_cast<int>(widest));
    const int height = side_pixels(shown->top, shown->bottom, fy, static_cast<int>(tallest));
    // Pixel (0, 0) shows the region's top-left ray; no skew, square to the
    // calibrated focal lengths.
    frame.new_matrix = (cv::Mat_<double>(3, 3) << fx, 0.0, -shown->left * fx, 0.0, fy,
                        -shown->top * fy, 0.0, 0.0, 1.0);
    frame.map_size = cv::Size(width, height);
    frame.crop = cv::Rect(0, 0, width, height);
    return frame;
}

}  // namespace

const char* framing_name(LensFraming framing) {
    switch (framing) {
        case LensFraming::all_source_pixels:
            return "all_source_pixels";
        case LensFraming::camera_density:
            return "camera_density";
    }
    return "";
}

std::optional<LensFraming> framing_from_name(const std::string& name) {
    for (const LensFraming framing :
         {LensFraming::all_source_pixels, LensFraming::camera_density}) {
        if (name == framing_name(framing)) return framing;
    }
    return std::nullopt;
}

std::string framing_change_notice(std::optional<LensFraming> before, LensFraming after) {
    if (!before || *before == after) return {};
    return "The corrected picture is now framed differently from the one your scale, "
           "perspective correction and grid correction were measured on: set up again those "
           "you use.";
}

UndistortedFrame undistorted_frame(const cv::Mat& camera_matrix, const cv::Mat& dist_coeffs,
                                   cv::Size frame_size, LensFraming framing) {
    if (framing == LensFraming::camera_density)
        return keep_camera_density(camera_matrix, dist_coeffs, frame_size);
    return keep_all_source_pixels(camera_matrix, dist_coeffs, frame_size);
}

}  // namespace orvelle
