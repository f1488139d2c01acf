#include "processing/opening_light.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <optional>

#include "processing/parts.h"

namespace orvelle {

namespace {

// Pixels of board this close to an edge still carry the part's blur.
constexpr int kBoardClearance = 6;
constexpr int kBlock = 32;
// The blur's tail reaches this far beyond an edge (pixels): the light of an
// opening is summed this far around it.
constexpr int kLightReach = 6;
// The part's grey is taken this far from any edge, beyond the blur.
constexpr double kPartClearance = 4.0;
// No located edge is off by more than this (pixels); a larger move means the
// sum saw something else.
constexpr double kLargestMove = 2.0;

double signed_area(const SubpixelContour& c) {
    double twice = 0;
    for (std::size_t i = 0; i < c.size(); ++i) twice += c[i].cross(c[(i + 1) % c.size()]);
    return twice / 2;
}

double perimeter(const SubpixelContour& c) {
    double length = 0;
    for (std::size_t i = 0; i < c.size(); ++i) length += cv::norm(c[(i + 1) % c.size()] - c[i]);
    return length;
}

// Every point moved `distance` along the normal that points out of the
// enclosed area.
SubpixelContour offset(const SubpixelContour& c, double distance) {
    const double sense = signed_area(c) > 0 ? 1.0 : -1.0;
    const std::size_t n = c.size();
    SubpixelContour moved(n);
    for (std::size_t i = 0; i < n; ++i) {
        const cv::Point2d d = c[(i + 1) % n] - c[(i + n - 1) % n];
        const double length = cv::norm(d);
        const cv::Point2d normal =
            length > 0 ? cv::Point2d(d.y, -d.x) * (sense / length) : cv::Point2d(0, 0);
        moved[i] = c[i] + normal * distance;
    }
    return moved;
}

// The light through the opening whose edge is `edge`, in square pixels of
// fully lit board; nothing when other board lies within the blur's reach.
std::optional<double> light_through(const SubpixelContour& edge, const cv::Mat& grey,
                                    const cv::Mat& closed, const BoardLight& light) {
    cv::Rect box = bounding_box(edge);
    box = cv::Rect(box.x - kLightReach, box.y - kLightReach, box.width + 2 * kLightReach + 1,
                   box.height + 2 * kLightReach + 1);
    if ((box & cv::Rect(0, 0, grey.cols, grey.rows)) != box) return std::nullopt;
    // This opening's own board, a little grown: the threshold's pixels of it
    // reach a little past the located edge.
    cv::Mat own(box.size(), CV_8UC1, cv::Scalar(0));
    std::vector<cv::Point> pixels;
    for (const cv::Point2d& p : edge)
        pixels.emplace_back(cvRound(p.x) - box.x, cvRound(p.y) - box.y);
    cv::fillPoly(own, std::vector<std::vector<cv::Point>>{pixels}, cv::Scalar(255));
    cv::dilate(own, own, cv::Mat(), cv::Point(-1, -1), 2);
    const cv::Mat board = closed(box) == 0;
    if (cv::countNonZero(board & ~own) > 0) return std::nullopt;
    cv::Mat clearance;
    cv::distanceTransform(~board, clearance, cv::DIST_L2, 3);
    const cv::Mat part_pixels = clearance >= kPartClearance;
    if (cv::countNonZero(part_pixels) < 10) return std::nullopt;
    const double part = cv::mean(grey(box), part_pixels)[0];
    const cv::Point2d centre(box.x + box.width / 2.0, box.y + box.height / 2.0);
    const double lit = light.at(centre);
    if (lit - part < 10) return std::nullopt;
    return (cv::sum(grey(box))[0] - part * box.area()) / (lit - part);
}

}  // namespace

BoardLight::BoardLight(const cv::Mat& grey, const cv::Mat& closed) : block_(kBlock) {
    cv::Mat board = closed == 0;
    cv::erode(board, board,
              cv::getStructuringElement(
                  cv::MORPH_RECT, cv::Size(2 * kBoardClearance + 1, 2 * kBoardClearance + 1)));
    cv::Mat masked(grey.size(), CV_8UC1, cv::Scalar(0));
    grey.copyTo(masked, board);
    const cv::Size small((grey.cols + kBlock - 1) / kBlock, (grey.rows + kBlock - 1) / kBlock);
    cv::Mat sum, share;
    cv::Mat masked_f, board_f;
    masked.convertTo(masked_f, CV_32F);
    board.convertTo(board_f, CV_32F, 1.0 / 255);
    cv::resize(masked_f, sum, small, 0, 0, cv::INTER_AREA);
    cv::resize(board_f, share, small, 0, 0, cv::INTER_AREA);
    blocks_ = cv::Mat(small, CV_64F, cv::Scalar(-1));
    int known = 0;
    for (int y = 0; y < small.height; ++y) {
        for (int x = 0; x < small.width; ++x) {
            if (share.at<float>(y, x) > 0.1f) {
                blocks_.at<double>(y, x) = sum.at<float>(y, x) / share.at<float>(y, x);
                ++known;
            }
        }
    }
    if (known == 0) {
        blocks_.setTo(255.0);
        return;
    }
    // Blocks under a part take the mean of their known neighbours, ring by
    // ring inward.
    for (bool missing = true; missing;) {
        missing = false;
        const cv::Mat before = blocks_.clone();
        for (int y = 0; y < small.height; ++y) {
            for (int x = 0; x < small.width; ++x) {
                if (before.at<double>(y, x) >= 0) continue;
                double total = 0;
                int count = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int u = x + dx, v = y + dy;
                        if (u < 0 || v < 0 || u >= small.width || v >= small.height) continue;
                        if (before.at<double>(v, u) < 0) continue;
                        total += before.at<double>(v, u);
                        ++count;
                    }
                }
                if (count > 0) {
                    blocks_.at<double>(y, x) = total / count;
                } else {
                    missing = true;
                }
            }
        }
    }
}

double BoardLight::at(cv::Point2d pixel) const {
    const double u = std::clamp(pixel.x / block_ - 0.5, 0.0, double(blocks_.cols - 1));
    const double v = std::clamp(pixel.y / block_ - 0.5, 0.0, double(blocks_.rows - 1));
    const int x0 = static_cast<int>(u), y0 = static_cast<int>(v);
    const int x1 = std::min(x0 + 1, blocks_.cols - 1), y1 = std::min(y0 + 1, blocks_.rows - 1);
    const double fx = u - x0, fy = v - y0;
    const double top = blocks_.at<double>(y0, x0) * (1 - fx) + blocks_.at<double>(y0, x1) * fx;
    const double bottom = blocks_.at<double>(y1, x0) * (1 - fx) + blocks_.at<double>(y1, x1) * fx;
    return top * (1 - fy) + bottom * fy;
}

void size_narrow_openings_by_light(SubpixelContourList& edges, const cv::Mat& grey,
                                   const cv::Mat& closed) {
    std::optional<BoardLight> light;
    for (const PartContours& part : group_parts(edges)) {
        for (const std::size_t hole : part.holes) {
            SubpixelContour& edge = edges[hole];
            if (edge.size() < 8) continue;
            std::vector<cv::Point2f> points;
            for (const cv::Point2d& p : edge) points.emplace_back(float(p.x), float(p.y));
            const cv::RotatedRect box = cv::minAreaRect(points);
            if (std::min(box.size.width, box.size.height) >= kNarrowOpeningPixels) continue;
            // Built once, and only for a picture with a narrow opening.
            if (!light) light.emplace(grey, closed);
            const std::optional<double> area = light_through(edge, grey, closed, *light);
            if (!area || *area <= 0) continue;
            SubpixelContour sized = edge;
            // Two rounds: the first move changes the perimeter a little.
            double moved = 0;
            for (int round = 0; round < 2; ++round) {
                const double step =
                    (*area - std::fabs(signed_area(sized))) / std::max(perimeter(sized), 1e-9);
                moved += step;
                sized = offset(sized, step);
            }
            if (std::fabs(moved) <= kLargestMove) edge = std::move(sized);
        }
    }
}

}  // namespace orvelle
