#include "processing/circle_fit.h"

#include <cmath>
#include <limits>

namespace orvelle {

namespace {

constexpr int kMaxRefinements = 50;

double worst_deviation(const std::vector<cv::Point2d>& points, const cv::Point2d& centre,
                       double radius) {
    double worst = 0;
    for (const cv::Point2d& p : points) {
        const double dx = p.x - centre.x, dy = p.y - centre.y;
        worst = std::max(worst, std::fabs(std::sqrt(dx * dx + dy * dy) - radius));
    }
    return worst;
}

// Solves the 3 x 3 normal equations; false when they are singular.
bool solve3(const cv::Matx33d& normal, const cv::Vec3d& rhs, cv::Vec3d& solution) {
    return cv::solve(normal, rhs, solution, cv::DECOMP_LU);
}

}  // namespace

std::optional<CircleFit> fit_circle(const std::vector<cv::Point2d>& points) {
    if (points.size() < 3) return std::nullopt;

    // Work about the mean, so that coordinates of a few thousand pixels do
    // not swamp the squared terms.
    cv::Point2d mean(0, 0);
    for (const cv::Point2d& p : points) mean += p;
    mean *= 1.0 / static_cast<double>(points.size());

    // Algebraic fit: u^2 + v^2 + a u + b v + c = 0 in the least-squares sense.
    cv::Matx33d normal = cv::Matx33d::zeros();
    cv::Vec3d rhs(0, 0, 0);
    double span = 0;
    for (const cv::Point2d& p : points) {
        const cv::Vec3d row(p.x - mean.x, p.y - mean.y, 1.0);
        const double target = -(row[0] * row[0] + row[1] * row[1]);
        normal += row * row.t();
        rhs += row * target;
        span = std::max(span, std::sqrt(row[0] * row[0] + row[1] * row[1]));
    }
    if (span == 0) return std::nullopt;
    // Collinear points leave the normal matrix (near) singular; relative to
    // the spread of the points that shows in the determinant.
    const double scale = span * span * static_cast<double>(points.size());
    if (std::fabs(cv::determinant(normal)) <= 1e-12 * scale * scale * points.size()) {
        return std::nullopt;
    }
    cv::Vec3d abc;
    if (!solve3(normal, rhs, abc)) return std::nullopt;
    cv::Point2d centre(-abc[0] / 2, -abc[1] / 2);
    const double radius_squared = centre.dot(centre) - abc[2];
    if (!(radius_squared > 0)) return std::nullopt;
    double radius = std::sqrt(radius_squared);

    // Geometric refinement: the algebraic fit leans towards smaller circles
    // on noisy points.
    // Nearly straight arcs leave the radius loosely held, and the steps
    // along it shrink slowly: the refinement also stops once the squared
    // distances no longer fall.
    double last_cost = std::numeric_limits<double>::infinity();
    for (int step = 0; step < kMaxRefinements; ++step) {
        cv::Matx33d jtj = cv::Matx33d::zeros();
        cv::Vec3d jtr(0, 0, 0);
        double cost = 0;
        for (const cv::Point2d& p : points) {
            const double dx = p.x - mean.x - centre.x;
            const double dy = p.y - mean.y - centre.y;
            const double distance = std::sqrt(dx * dx + dy * dy);
            if (distance == 0) continue;
            const cv::Vec3d gradient(-dx / distance, -dy / distance, -1.0);
            jtj += gradient * gradient.t();
            jtr += gradient * (distance - radius);
            cost += (distance - radius) * (distance - radius);
        }
        if (cost >= last_cost * (1 - 1e-9)) break;
        last_cost = cost;
        cv::Vec3d delta;
        if (!solve3(jtj, -jtr, delta)) break;
        centre += cv::Point2d(delta[0], delta[1]);
        radius += delta[2];
        if (std::fabs(delta[0]) + std::fabs(delta[1]) + std::fabs(delta[2]) <= 1e-12 * span) break;
    }
    if (!(radius > 0) || !std::isfinite(radius)) return std::nullopt;

    CircleFit fit;
    fit.centre = centre + mean;
    fit.radius = radius;
    fit.max_deviation = worst_deviation(points, fit.centre, radius);
    return fit;
}

}  // namespace orvelle
