#include "processing/fine_openings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "processing/overlapping_boxes.h"
#include "processing/parts.h"
#include "support/number_format.h"

namespace orvelle {

namespace {

// Faint light is this far (of the way from part to board grey) above the
// part: far beyond what sensor noise gives, well below the threshold.
constexpr double kFaintShare = 0.25;
// Pixels around a faint spot whose light still counts toward its size: the
// blur's tail reaches about this far.
constexpr int kLightReach = 4;
// A spot this many times longer than wide is a slot, not a round hole.
constexpr double kSlotAspect = 3.0;

std::vector<cv::Point2f> as_float(const SubpixelContour& contour) {
    std::vector<cv::Point2f> points;
    points.reserve(contour.size());
    for (const cv::Point2d& p : contour)
        points.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    return points;
}

// The light a spot lets through, in square pixels of fully lit board: the
// blur spreads it out but keeps its sum.
double light_through(const cv::Mat& grey, cv::Rect box, const PictureGreys& greys) {
    box = cv::Rect(box.x - kLightReach, box.y - kLightReach, box.width + 2 * kLightReach,
                   box.height + 2 * kLightReach) &
          cv::Rect(0, 0, grey.cols, grey.rows);
    const double sum = cv::sum(grey(box))[0];
    return (sum - greys.part * box.area()) / (greys.board - greys.part);
}

// The width of an opening of `area` whose box is `side` by `other`: a slot's
// across its length, a round hole's diameter.
double width_of_area(double area, double side, double other) {
    const double longest = std::max(side, other), shortest = std::min(side, other);
    return longest > kSlotAspect * shortest ? area / longest : std::sqrt(4 * area / CV_PI);
}

// The narrowest width of a contour's points.
template <typename Point>
double narrowest(const std::vector<Point>& points) {
    std::vector<cv::Point2f> as_f;
    as_f.reserve(points.size());
    for (const Point& p : points)
        as_f.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    const cv::RotatedRect box = cv::minAreaRect(as_f);
    return std::min(box.size.width, box.size.height);
}

// Openings drawn too narrow to trust, by the light through them: their
// located points may scatter, their pixels are coarse.
void add_drawn(const cv::Mat& grey, const PictureGreys& greys, const ContourList& contours,
               const SubpixelContourList& edges, std::vector<FineOpening>& out) {
    for (const PartContours& part : group_parts(edges)) {
        for (const std::size_t hole : part.holes) {
            if (edges[hole].size() < 3 || hole >= contours.size() || contours[hole].size() < 3)
                continue;
            // Only what may be narrow is measured.
            if (std::min(narrowest(edges[hole]), narrowest(contours[hole])) >=
                2 * kFaithfulWidthPixels)
                continue;
            const cv::RotatedRect box = cv::minAreaRect(contours[hole]);
            const double area = light_through(grey, cv::boundingRect(contours[hole]), greys);
            const double width = width_of_area(area, box.size.width, box.size.height);
            if (width < kFaithfulWidthPixels) out.push_back({box.center, width, true});
        }
    }
}

// Light inside the material that no board pixel touches: an opening the
// blur dimmed below the threshold, or one the gap closing filled. `area` is
// the part of the picture searched; what is found is in picture pixels.
void add_faint(const cv::Mat& whole_grey, const cv::Mat& whole_closed, cv::Rect area,
               const PictureGreys& greys, std::vector<FineOpening>& out) {
    const cv::Mat grey = whole_grey(area);
    const cv::Mat closed = whole_closed(area);
    const std::size_t first = out.size();
    cv::Mat lit;
    cv::threshold(grey, lit, greys.part + kFaintShare * (greys.board - greys.part), 255,
                  cv::THRESH_BINARY);
    lit &= closed;
    if (cv::countNonZero(lit) == 0) return;
    cv::Mat near_board;
    cv::dilate(closed == 0, near_board, cv::Mat());
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(lit, labels, stats, centroids, 8, CV_32S);
    // The band along every edge, between the part's grey and the
    // threshold, touches the board: not an opening of its own.
    std::vector<char> touches(static_cast<std::size_t>(count), 0);
    cv::Mat edge_band = lit & near_board;
    std::vector<cv::Point> band;
    cv::findNonZero(edge_band, band);
    for (const cv::Point& p : band) touches[labels.at<int>(p)] = 1;
    for (int label = 1; label < count; ++label) {
        if (touches[label]) continue;
        const cv::Rect box(
            stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
            stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT));
        const double area = light_through(grey, box, greys);
        if (area <= 0) continue;
        std::vector<cv::Point> spot;
        cv::findNonZero(labels(box) == label, spot);
        const cv::RotatedRect shape = cv::minAreaRect(spot);
        const cv::Point2d centre(centroids.at<double>(label, 0), centroids.at<double>(label, 1));
        out.push_back(
            {centre, width_of_area(area, shape.size.width + 1.0, shape.size.height + 1.0), false});
    }
    for (std::size_t k = first; k < out.size(); ++k) out[k].centre += cv::Point2d(area.tl());
}

// The boxes of the parts' outlines, a little grown and merged where they
// overlap: the material lies within them, the board that fills most of a
// picture outside.
std::vector<cv::Rect> material_boxes(const SubpixelContourList& edges, cv::Size size) {
    std::vector<cv::Rect> boxes;
    for (const PartContours& part : group_parts(edges)) {
        const cv::Rect2d b = bounding_box(edges[part.outline]);
        boxes.push_back(cv::Rect(cvFloor(b.x) - 2, cvFloor(b.y) - 2, cvCeil(b.width) + 5,
                                 cvCeil(b.height) + 5) &
                        cv::Rect(0, 0, size.width, size.height));
    }
    return merge_overlapping(std::move(boxes));
}

}  // namespace

PictureGreys picture_greys(const cv::Mat& grey, std::optional<double> level) {
    // Every fourth pixel each way tells the two levels as well as all of them.
    cv::Mat sampled;
    cv::resize(grey, sampled, cv::Size(std::max(1, grey.cols / 4), std::max(1, grey.rows / 4)), 0,
               0, cv::INTER_NEAREST);
    cv::Mat scratch;
    const double cut =
        level ? *level
              : cv::threshold(sampled, scratch, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    const cv::Mat dark = sampled <= cut;
    PictureGreys greys;
    cv::Scalar part_mean, part_spread, board_mean, board_spread;
    if (cv::countNonZero(dark) > 0) {
        cv::meanStdDev(sampled, part_mean, part_spread, dark);
        greys.part = part_mean[0];
    }
    if (cv::countNonZero(~dark) > 0) {
        cv::meanStdDev(sampled, board_mean, board_spread, ~dark);
        greys.board = board_mean[0];
    }
    if (greys.board <= greys.part) greys.board = greys.part + 1;
    const double spread = std::hypot(part_spread[0], board_spread[0]);
    if (spread > 0) greys.separation = (greys.board - greys.part) / spread;
    return greys;
}

std::vector<FineOpening> find_fine_openings(const cv::Mat& grey, const cv::Mat& closed,
                                            const ContourList& contours,
                                            const SubpixelContourList& edges,
                                            const PictureGreys& greys) {
    std::vector<FineOpening> found;
    add_drawn(grey, greys, contours, edges, found);
    for (const cv::Rect& area : material_boxes(edges, grey.size())) {
        if (!area.empty()) add_faint(grey, closed, area, greys, found);
    }
    return found;
}

std::vector<FineFeature> place_fine_openings(const std::vector<FineOpening>& openings,
                                             const SubpixelContourList& edges,
                                             double x_pixels_per_inch, double y_pixels_per_inch) {
    const std::vector<PartContours> parts = group_parts(edges);
    std::vector<std::vector<cv::Point2f>> outlines;
    for (const PartContours& part : parts) outlines.push_back(as_float(edges[part.outline]));
    std::vector<FineFeature> placed;
    for (const FineOpening& opening : openings) {
        // The innermost part around it: an island's, not the part it lies in.
        std::optional<std::size_t> owner;
        double owner_area = std::numeric_limits<double>::infinity();
        const cv::Point2f at(static_cast<float>(opening.centre.x),
                             static_cast<float>(opening.centre.y));
        for (std::size_t p = 0; p < parts.size(); ++p) {
            if (outlines[p].size() < 3 || cv::pointPolygonTest(outlines[p], at, false) < 0)
                continue;
            const double area = polygon_area(edges[parts[p].outline]);
            if (area < owner_area) {
                owner = p;
                owner_area = area;
            }
        }
        if (!owner) continue;
        const cv::Rect2d box = bounding_box(edges[parts[*owner].outline]);
        FineFeature feature;
        feature.part = *owner + 1;
        feature.x = (opening.centre.x - box.x) / x_pixels_per_inch;
        feature.y = (box.y + box.height - opening.centre.y) / y_pixels_per_inch;
        feature.width = opening.width / x_pixels_per_inch;
        // Rounded up to ten: a density to set the camera for, not a figure.
        feature.drawing_pixels_per_inch =
            std::ceil(kFaithfulWidthPixels / std::max(feature.width, 1e-6) / 10.0) * 10.0;
        feature.drawn = opening.drawn;
        placed.push_back(feature);
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const FineFeature& a, const FineFeature& b) { return a.part < b.part; });
    return placed;
}

std::string fine_feature_text(const FineFeature& feature, double pixels_per_inch, LengthUnit unit) {
    const std::string lead = "Part " + std::to_string(feature.part) + ": an opening " +
                             (feature.drawn ? "" : "about ") + length_text(feature.width, unit) +
                             " " + unit_key(unit) + " wide at (" + length_text(feature.x, unit) +
                             ", " + length_text(feature.y, unit) + ") is too narrow ";
    const std::string density = format_fixed(pixels_per_inch, 0) + " px/inch";
    const std::string wanted =
        format_fixed(feature.drawing_pixels_per_inch, 0) + " px/inch would draw it";
    if (feature.drawn)
        return lead + "to draw faithfully at " + density + ": its size may be off; " + wanted;
    return lead + "to show at " + density + " and is not drawn; " + wanted;
}

}  // namespace orvelle
