// Sizes measured on located edges of rendered board photographs: round
// openings from a quarter inch to an inch across and the plate around them
// come out at their drawn size, whatever the blur. A blurred bend pulls the
// level crossing toward its centre, so small holes are where a bias shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "processing/board_photo.h"
#include "processing/circle_fit.h"
#include "processing/part_extraction.h"
#include "processing/subpixel_edges.h"

namespace orvelle::testing {
namespace {

constexpr double kPlateWidth = 5.0;
constexpr double kPlateHeight = 3.0;

struct DrawnHole {
    cv::Point2d centre;  // inches, part frame
    double diameter;
};

const DrawnHole kHoles[] = {
    {{0.6, 0.6}, 0.25}, {{1.5, 0.8}, 0.4}, {{2.6, 1.0}, 0.6}, {{4.0, 1.5}, 1.0}, {{1.3, 2.1}, 0.8},
};

// A picture point in the part's frame, in inches (the inverse of
// Placement::to_pixels).
cv::Point2d to_inches(const Placement& placement, cv::Point2d pixel) {
    const double x = (pixel.x - placement.origin_px.x) / placement.x_pixels_per_inch;
    const double y = (placement.origin_px.y - pixel.y) / placement.y_pixels_per_inch;
    const double a = -placement.tilt_degrees * CV_PI / 180;
    return {x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a)};
}

bool material(cv::Point2d q) {
    if (q.x < 0 || q.y < 0 || q.x > kPlateWidth || q.y > kPlateHeight) return false;
    return std::none_of(std::begin(kHoles), std::end(kHoles), [&](const DrawnHole& hole) {
        return std::hypot(q.x - hole.centre.x, q.y - hole.centre.y) <= hole.diameter / 2;
    });
}

// Inches from q to the nearest drawn boundary.
double to_nearest_edge(cv::Point2d q) {
    double nearest = std::hypot(std::max({-q.x, q.x - kPlateWidth, 0.0}),
                                std::max({-q.y, q.y - kPlateHeight, 0.0}));
    if (nearest == 0.0) {
        nearest = std::min({q.x, kPlateWidth - q.x, q.y, kPlateHeight - q.y});
    }
    for (const DrawnHole& hole : kHoles) {
        const double from_centre = std::hypot(q.x - hole.centre.x, q.y - hole.centre.y);
        nearest = std::min(nearest, std::fabs(from_centre - hole.diameter / 2));
    }
    return nearest;
}

// The plate as the camera sees it: dark material on the lit board, every
// pixel the share of its square the material covers (sampled 8 x 8 where an
// edge runs near), then lens blur and sensor noise. Edges lie exactly where
// drawn, so a size measured on the picture has no rendering bias of its own.
cv::Mat plate_photo(cv::Size size, const Placement& placement, double blur, double noise) {
    constexpr int kSamples = 8;
    constexpr double kBoard = 232, kPart = 38;
    cv::Mat level(size, CV_32F);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            const cv::Point2d centre = to_inches(placement, cv::Point2d(x, y));
            double covered = material(centre) ? 1.0 : 0.0;
            if (to_nearest_edge(centre) * placement.x_pixels_per_inch < 1.0) {
                int hits = 0;
                for (int sy = 0; sy < kSamples; ++sy) {
                    for (int sx = 0; sx < kSamples; ++sx) {
                        const cv::Point2d at(x - 0.5 + (sx + 0.5) / kSamples,
                                             y - 0.5 + (sy + 0.5) / kSamples);
                        hits += material(to_inches(placement, at)) ? 1 : 0;
                    }
                }
                covered = double(hits) / (kSamples * kSamples);
            }
            level.at<float>(y, x) = static_cast<float>(kBoard + (kPart - kBoard) * covered);
        }
    }
    return photographed(level, blur, noise, 11);
}

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Width (axis 0) or height (axis 1) of the outline in pixels: the distance
// between the median positions of its two opposite sides, along the middle
// half of each side, far from the corners the blur rounds.
double outline_size(const SubpixelContour& outline, const Placement& placement, int axis) {
    const double length = axis == 0 ? kPlateWidth : kPlateHeight;
    const double across = axis == 0 ? kPlateHeight : kPlateWidth;
    std::vector<double> low, high;
    for (const cv::Point2d& p : outline) {
        const cv::Point2d q = to_inches(placement, p);
        const double along = axis == 0 ? q.x : q.y;
        const double side = axis == 0 ? q.y : q.x;
        if (side < across / 4 || side > across * 3 / 4) continue;
        (along < length / 2 ? low : high).push_back(along);
    }
    if (low.size() < 20 || high.size() < 20) return 0.0;
    const double ppi = axis == 0 ? placement.x_pixels_per_inch : placement.y_pixels_per_inch;
    return (median(high) - median(low)) * ppi;
}

struct BlurCase {
    const char* name;
    double blur;
    bool local_level;  // each point at the middle of its own part and board levels
    Placement placement;
};

const BlurCase kBlurCases[] = {
    {"slight blur", 0.8, false, {{70, 375}, 1.5, 100, 100}},
    {"wide blur", 1.6, false, {{80, 390}, -2.5, 100, 100}},
    {"slight blur, local levels", 0.8, true, {{75, 380}, -1.0, 100, 100}},
    {"wide blur, local levels", 1.6, true, {{65, 385}, 2.0, 100, 100}},
};

// The plate's boundaries located on its photograph, outline first.
SubpixelContourList located_edges(const BlurCase& c) {
    const cv::Mat photo = plate_photo({650, 440}, c.placement, c.blur, 3.0);
    ImageProcessor processor;
    Extraction found = extract_part(processor, photo);
    if (!c.local_level) return found.edges;
    // As the adaptive threshold's contours are located.
    const cv::Mat grey = processor.threshold_image(photo).grey;
    return locate_edges(grey, found.contours, std::nullopt).contours;
}

TEST(SubpixelSizesTest, RoundOpeningsAndTheOutlineKeepTheirDrawnSizeUnderBlur) {
    for (const BlurCase& c : kBlurCases) {
        SCOPED_TRACE(c.name);
        const SubpixelContourList edges = located_edges(c);
        ASSERT_EQ(edges.size(), std::size(kHoles) + 1);

        for (int axis = 0; axis < 2; ++axis) {
            const double drawn = (axis == 0 ? kPlateWidth : kPlateHeight) * 100;
            EXPECT_NEAR(outline_size(edges[0], c.placement, axis), drawn, 0.06)
                << (axis == 0 ? "width" : "height");
        }

        std::vector<double> errors;
        for (const DrawnHole& hole : kHoles) {
            const cv::Point2d centre = c.placement.to_pixels(hole.centre);
            const auto located =
                std::find_if(edges.begin() + 1, edges.end(), [&](const SubpixelContour& edge) {
                    const cv::Point2d mean =
                        std::accumulate(edge.begin(), edge.end(), cv::Point2d()) /
                        static_cast<double>(edge.size());
                    return std::hypot(mean.x - centre.x, mean.y - centre.y) < 3.0;
                });
            ASSERT_NE(located, edges.end()) << "hole " << hole.diameter;
            const std::optional<CircleFit> circle = fit_circle(*located);
            ASSERT_TRUE(circle.has_value());
            const double error = 2 * circle->radius - hole.diameter * 100;
            EXPECT_LT(std::fabs(error), 0.1) << "hole " << hole.diameter << " in";
            errors.push_back(error);
        }
        const double mean = std::accumulate(errors.begin(), errors.end(), 0.0) / errors.size();
        EXPECT_LT(std::fabs(mean), 0.1) << "mean signed diameter error " << mean;
        // A bias that grows with the bend: the quarter-inch hole against the
        // inch hole.
        EXPECT_LT(std::fabs(errors.front() - errors[3]), 0.1);
    }
}

// A corner's bend lies beside the straight sides, not on them: they stay on
// the drawn line right up to the corner instead of bulging out where the
// corner is near.
TEST(SubpixelSizesTest, SidesBesideACornerStayOnTheDrawnLine) {
    for (const BlurCase& c : kBlurCases) {
        SCOPED_TRACE(c.name);
        const SubpixelContourList edges = located_edges(c);
        ASSERT_FALSE(edges.empty());
        double farthest_out = -1.0;
        for (const cv::Point2d& p : edges[0]) {
            const cv::Point2d q = to_inches(c.placement, p);
            const double out = std::max({-q.x, q.x - kPlateWidth, -q.y, q.y - kPlateHeight});
            farthest_out = std::max(farthest_out, out * c.placement.x_pixels_per_inch);
        }
        EXPECT_LT(farthest_out, 0.12);
    }
}

}  // namespace
}  // namespace orvelle::testing
