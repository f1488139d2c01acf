#include "camera/calibration_quality.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "camera/lens_framing.h"

namespace orvelle {

namespace {

// The result must follow the order of Quadrant, since it indexes the per-quarter figures: row 20,
// column 3 gives 2 + 0 = 2, bottom_left.
int quadrant_index(int column, int row) {
    const int half = kCoverageCells / 2;
    return (row < half ? 0 : 2) + (column < half ? 0 : 1);
}

// The points whose undistorted positions are compared between draws: the
// corners of the part of the frame an undistorted capture keeps (the crop to
// the valid region cuts the frame's own corners away, so errors there never
// reach a measurement), and the frame's centre. Found with the model of the
// whole set, in the framing a new calibration records; the frame's corners
// when that model gives no valid region.
std::vector<cv::Point2f> probe_points(cv::Size size, const cv::Mat& matrix, const cv::Mat& coeffs) {
    const float right = static_cast<float>(size.width - 1);
    const float bottom = static_cast<float>(size.height - 1);
    const cv::Point2f centre(right / 2, bottom / 2);
    const UndistortedFrame frame = undistorted_frame(matrix, coeffs, size, kNewCalibrationFraming);
    const cv::Rect kept = frame.crop;
    if (kept.width <= 1 || kept.height <= 1) {
        return {{0.0f, 0.0f}, {right, 0.0f}, {0.0f, bottom}, {right, bottom}, centre};
    }
    // The kept corners as rays of the ideal camera, then through the lens.
    const cv::Mat& ideal = frame.new_matrix;
    std::vector<cv::Point3f> rays;
    for (const cv::Point corner :
         {kept.tl(), cv::Point(kept.br().x - 1, kept.y), cv::Point(kept.x, kept.br().y - 1),
          cv::Point(kept.br().x - 1, kept.br().y - 1)}) {
        rays.emplace_back(
            static_cast<float>((corner.x - ideal.at<double>(0, 2)) / ideal.at<double>(0, 0)),
            static_cast<float>((corner.y - ideal.at<double>(1, 2)) / ideal.at<double>(1, 1)), 1.0f);
    }
    std::vector<cv::Point2f> probes;
    cv::projectPoints(rays, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), matrix, coeffs, probes);
    probes.push_back(centre);
    return probes;
}

// A reproducible shuffle: std::shuffle's sequence differs between standard
// libraries, the Mersenne Twister's numbers do not.
std::vector<std::size_t> shuffled_indices(std::size_t count, std::mt19937& random) {
    std::vector<std::size_t> indices(count);
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    for (std::size_t i = count; i > 1; --i) std::swap(indices[i - 1], indices[random() % i]);
    return indices;
}

// The probe points undistorted with one draw's model, in that model's pixels;
// absent when the draw's calibration failed or gave no finite answer.
std::optional<std::vector<cv::Point2f>> undistorted_probes(const CalibrationViews& views,
                                                           const std::vector<std::size_t>& chosen,
                                                           cv::Size image_size,
                                                           const std::vector<cv::Point2f>& probes) {
    CalibrationViews half;
    for (const std::size_t index : chosen) {
        half.object_points.push_back(views.object_points[index]);
        half.image_points.push_back(views.image_points[index]);
    }
    cv::Mat matrix;
    cv::Mat coeffs;
    try {
        std::vector<cv::Mat> rotations;
        std::vector<cv::Mat> translations;
        const double rms = cv::calibrateCamera(half.object_points, half.image_points, image_size,
                                               matrix, coeffs, rotations, translations);
        if (!std::isfinite(rms) || !cv::checkRange(matrix) || !cv::checkRange(coeffs))
            return std::nullopt;
        std::vector<cv::Point2f> undistorted;
        // Far corners under strong distortion need more than the default
        // five refinement steps.
        cv::undistortPoints(
            probes, undistorted, matrix, coeffs, cv::noArray(), matrix,
            cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 1e-9));
        for (const cv::Point2f& point : undistorted) {
            if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
        }
        return undistorted;
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
}

}  // namespace

const char* quadrant_name(Quadrant quadrant) {
    switch (quadrant) {
        case Quadrant::top_left:
            return "top-left";
        case Quadrant::top_right:
            return "top-right";
        case Quadrant::bottom_left:
            return "bottom-left";
        case Quadrant::bottom_right:
            return "bottom-right";
    }
    return "";
}

int CalibrationQuality::worst_view() const {
    // Without this, an empty list would give 0, an index to no view.
    if (view_errors.empty()) return -1;
    return static_cast<int>(std::max_element(view_errors.begin(), view_errors.end()) -
                            view_errors.begin());
}

FrameCoverage measure_coverage(const std::vector<std::vector<cv::Point2f>>& image_points,
                               cv::Size image_size) {
    std::vector<std::vector<cv::Point2f>> outlines;
    for (const auto& corners : image_points) {
        // Fewer than three corners enclose no area.
        if (corners.size() < 3) continue;
        std::vector<cv::Point2f> hull;
        cv::convexHull(corners, hull);
        outlines.push_back(std::move(hull));
    }
    std::array<int, 4> covered{};
    const double cell_width = static_cast<double>(image_size.width) / kCoverageCells;
    const double cell_height = static_cast<double>(image_size.height) / kCoverageCells;
    for (int row = 0; row < kCoverageCells; ++row) {
        for (int column = 0; column < kCoverageCells; ++column) {
            const cv::Point2f centre(static_cast<float>((column + 0.5) * cell_width),
                                     static_cast<float>((row + 0.5) * cell_height));
            // A cell counts once however many views overlap it; a centre on an outline's edge
            // counts as inside.
            const bool inside = std::any_of(outlines.begin(), outlines.end(), [&](const auto& o) {
                return cv::pointPolygonTest(o, centre, false) >= 0;
            });
            if (inside) ++covered[static_cast<std::size_t>(quadrant_index(column, row))];
        }
    }
    // 256 cells per quarter, so 64 covered give 25 percent.
    const double quarter = kCoverageCells * kCoverageCells / 4.0;
    FrameCoverage coverage;
    int total = 0;
    for (std::size_t q = 0; q < covered.size(); ++q) {
        coverage.quadrants[q] = 100.0 * covered[q] / quarter;
        total += covered[q];
    }
    coverage.overall = 100.0 * total / (4 * quarter);
    return coverage;
}

BootstrapSpread estimate_remaining_error(const CalibrationViews& views, cv::Size image_size,
                                         const cv::Mat& matrix, const cv::Mat& coeffs) {
    const std::size_t count = views.image_points.size();
    // A draw needs 3 views for a trustworthy calibration of its own, and must
    // leave views out to differ from the others.
    const std::size_t half = std::max<std::size_t>(3, (count + 1) / 2);
    BootstrapSpread result;
    if (half >= count) return result;

    const std::vector<cv::Point2f> probes = probe_points(image_size, matrix, coeffs);
    std::mt19937 random(20240611u);
    std::vector<std::vector<cv::Point2f>> positions;  // per draw, per probe point
    for (int draw = 0; draw < kBootstrapDraws; ++draw) {
        std::vector<std::size_t> chosen = shuffled_indices(count, random);
        chosen.resize(half);
        std::sort(chosen.begin(), chosen.end());
        if (auto moved = undistorted_probes(views, chosen, image_size, probes))
            positions.push_back(std::move(*moved));
    }
    result.draws = static_cast<int>(positions.size());
    if (positions.size() < 2) return result;

    double spread = 0.0;
    for (std::size_t point = 0; point < positions.front().size(); ++point) {
        cv::Point2d mean(0, 0);
        for (const auto& draw : positions) mean += cv::Point2d(draw[point]);
        mean /= static_cast<double>(positions.size());
        double squares = 0.0;
        for (const auto& draw : positions) {
            const cv::Point2d offset = cv::Point2d(draw[point]) - mean;
            squares += offset.dot(offset);
        }
        spread = std::max(spread, std::sqrt(squares / static_cast<double>(positions.size())));
    }
    result.spread = spread;
    return result;
}

}  // namespace orvelle
