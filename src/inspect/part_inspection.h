#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "inspect/drawing_fit.h"
#include "inspect/reference_drawing.h"

namespace orvelle {

// Tolerances, inches: `general` for edges, arcs and profiles, `hole` for
// each hole's diameter and position.
struct InspectionTolerances {
    double general = 0.005;
    double hole = 0.005;
};

enum class Verdict { pass, marginal, fail };
const char* verdict_text(Verdict verdict);  // "pass", "marginal", "fail"

// One feature of the drawing and what the part shows of it, inches in the
// drawing's frame. Deviations are signed: material outside the drawing
// positive.
struct FeatureResult {
    enum class Kind { hole, edge, arc, curve, profile };
    Kind kind = Kind::edge;
    std::string name;  // "hole 1", "edge 3", "arc 2", "curve 1", "profile", "opening 1"
    // Holes and arcs: centre and diameter or radius; edges: ends and length.
    cv::Point2d nominal_centre;
    cv::Point2d nominal_start, nominal_end;
    double nominal_size = 0;
    double measured_size = 0;
    double size_deviation = 0;      // holes: diameter; arcs: radius
    double position_deviation = 0;  // holes: how far the centre lies off
    cv::Point2d measured_centre;
    double offset = 0;     // mean deviation of its points
    double deviation = 0;  // the figure judged: its largest (signed)
    cv::Point2d worst_at;  // where the largest deviation is
    double tolerance = 0;
    int points = 0;
    Verdict verdict = Verdict::pass;
};

// What an inspection found for one traced part.
struct PartInspection {
    bool matches = true;
    std::string mismatch;  // why it does not match the drawing
    DrawingPose pose;
    FitKind fit = FitKind::best;
    std::vector<std::string> datums;  // the features the part was laid on, if named
    std::vector<FeatureResult> features;
    // Every traced point in the drawing frame and its signed deviation.
    std::vector<cv::Point2d> points;
    std::vector<double> deviations;
    std::vector<cv::Point2d> anchors;  // each point's nearest place on the drawing
    double largest_out = 0, largest_in = 0;
    cv::Point2d out_at, in_at;
    // The measurement's own uncertainty (about 95 %), inches: edge scatter
    // and, when known, the lens calibration's remaining error.
    double uncertainty = 0;
    double edge_scatter = 0;
    std::optional<double> lens_error;
    Verdict verdict = Verdict::pass;
    // "pass", "marginal", "fail" or "does not match".
    std::string verdict_name() const;
};

// A traced part in inches (Y up): its outline first, then its openings.
struct TracedContours {
    std::vector<std::vector<cv::Point2d>> contours;
    double pixel = 0;  // the picture's pixel, inches (0: not known)
};

// Lays the drawing on the part (any place, angle and side), measures every
// feature and judges it against its tolerance and the uncertainty; a part
// whose openings or outline do not correspond to the drawing's is said not
// to match rather than judged. `lens_error` is the lens calibration's
// remaining error in inches at the part, when known.
// Given `datums` (feature names: two holes, an edge and a hole, or an
// edge), the part is then moved to lie on those features of the drawing
// instead; throws std::invalid_argument for a name the drawing lacks or a
// datum the part does not show.
PartInspection inspect_part(const ReferenceDrawing& drawing, const TracedContours& part,
                            const InspectionTolerances& tolerances, FitKind fit,
                            std::optional<double> lens_error,
                            const std::vector<std::string>& datums = {});

}  // namespace orvelle
