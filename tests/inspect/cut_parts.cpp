/*
 * Makes the test plate's geometry and renders it as a photo, so that a test knows the truth behind
 * what it measures. cut_plate gives closed loops in inches with the chosen defect built in;
 * plate_photo lays them on the board, fills them on a grid eight times finer than the picture,
 * averages that down and then adds light, blur and noise. No state is kept between calls and the
 * seed fixes the noise, so equal arguments give equal photos.
 */
#include "cut_parts.h"

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <random>

namespace orvelle::testing {

namespace {

using Piece = DrawingPiece;

Piece hole(cv::Point2d centre, double diameter) {
    return Piece::arc(centre, diameter / 2, 0, 2 * CV_PI);
}

}  // namespace

// The outline runs counter-clockwise from the bottom left, each piece starting where the last one
// ended. The large hole goes in last; a test takes it out with pop_back.
CutPlate cut_plate(Defect defect, double size) {
    const double w = 4.0, h = 2.5, chamfer = 0.15, fillet = 0.3;
    const double left = defect == Defect::edge_short ? size : 0.0;
    std::vector<Piece> outline;
    if (defect == Defect::chamfer_missing) {
        outline.push_back(Piece::line({left, 0}, {w, 0}));
        outline.push_back(Piece::line({w, 0}, {w, h - fillet}));
    } else {
        outline.push_back(Piece::line({left, 0}, {w - chamfer, 0}));
        outline.push_back(Piece::line({w - chamfer, 0}, {w, chamfer}));
        outline.push_back(Piece::line({w, chamfer}, {w, h - fillet}));
    }
    outline.push_back(Piece::arc({w - fillet, h - fillet}, fillet, 0, CV_PI / 2));
    outline.push_back(Piece::line({w - fillet, h}, {left, h}));
    outline.push_back(Piece::line({left, h}, {left, 0}));
    CutPlate plate;
    plate.loops.push_back(outline);
    const double small = 0.5 + (defect == Defect::hole_oversize ? size : 0.0);
    const double moved = defect == Defect::hole_moved ? size : 0.0;
    plate.loops.push_back({hole({1.0, 1.25}, small)});
    plate.loops.push_back({hole({2.6 + moved, 1.4}, 0.75)});
    return plate;
}

cv::Mat plate_photo(const CutPlate& plate, const Placement& placement, double ppi, cv::Size2d board,
                    unsigned seed) {
    constexpr int kSuper = 8;
    constexpr int kShift = 8;
    const cv::Size size(static_cast<int>(board.width * ppi), static_cast<int>(board.height * ppi));
    const double c = std::cos(placement.angle_degrees * CV_PI / 180);
    const double s = std::sin(placement.angle_degrees * CV_PI / 180);
    std::vector<std::vector<cv::Point>> polygons;
    for (const auto& loop : plate.loops) {
        std::vector<cv::Point> polygon;
        for (const Piece& piece : loop) {
            const std::vector<cv::Point2d> points = piece_points(piece, 0.004, 1e-5);
            // The last point of a piece is dropped because the next piece starts there; fillPoly
            // closes the loop itself.
            for (std::size_t i = 0; i + 1 < points.size(); ++i) {
                // About the plate's middle; face down mirrors it in X.
                cv::Point2d p = points[i] - cv::Point2d(2.0, 1.25);
                if (placement.face_down) p.x = -p.x;
                // The turn comes after the mirroring, so the angle is counter-clockwise on the
                // board for either side.
                const cv::Point2d board_point(placement.centre.x + c * p.x - s * p.y,
                                              placement.centre.y + s * p.x + c * p.y);
                // Board Y up; the picture's Y runs down. A pixel's centre
                // is the middle of its kSuper fine pixels.
                const double x = board_point.x * ppi * kSuper + (kSuper - 1) / 2.0;
                const double y = (board.height - board_point.y) * ppi * kSuper + (kSuper - 1) / 2.0;
                // fillPoly takes whole numbers with kShift fractional bits: 100.5 goes in as
                // 25728.
                polygon.emplace_back(static_cast<int>(std::lround(x * (1 << kShift))),
                                     static_cast<int>(std::lround(y * (1 << kShift))));
            }
        }
        polygons.push_back(std::move(polygon));
    }
    cv::Mat coverage(size.height * kSuper, size.width * kSuper, CV_8U, cv::Scalar(0));
    // All loops go in one call, since areas inside two loops cancel and leave the holes open;
    // filling loop by loop would cover them.
    cv::fillPoly(coverage, polygons, cv::Scalar(255), cv::LINE_8, kShift);
    cv::Mat averaged;
    cv::resize(coverage, averaged, size, 0, 0, cv::INTER_AREA);
    cv::Mat covered;
    averaged.convertTo(covered, CV_32F, 1.0 / 255);
    // Lit board 235 fading to 205 across the frame, part 25.
    cv::Mat grey(size, CV_32F);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            const double light = 235 - 30.0 * x / size.width;
            // A half-covered pixel in mid-frame has light 220 and becomes 220 - 195 * 0.5 = 122.5.
            grey.at<float>(y, x) =
                static_cast<float>(light - (light - 25) * covered.at<float>(y, x));
        }
    }
    cv::GaussianBlur(grey, grey, cv::Size(0, 0), 0.8);
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 2.0f);
    // Noise follows the blur, which would otherwise smooth it away.
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) grey.at<float>(y, x) += noise(random);
    cv::Mat eight;
    grey.convertTo(eight, CV_8U);
    cv::Mat colour;
    cv::cvtColor(eight, colour, cv::COLOR_GRAY2BGR);
    return colour;
}

}  // namespace orvelle::testing
