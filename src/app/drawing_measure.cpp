/*
 * Turns clicks on a fitted drawing into distances, angles and bolt circles, in drawing inches
 * until the text is made. A pick first looks for a round feature near the click, holes before the
 * part's outline, and takes the centre if that feature is a whole circle. The picks kept from call
 * to call then decide the readout: one asks for another, two give a distance, three or more an
 * angle or a fitted circle. The search and the feature's text keep no state, so they can be used
 * without adding a pick.
 */
#include "app/drawing_measure.h"

#include <cmath>

#include "processing/circle_fit.h"
#include "support/number_format.h"

namespace orvelle {

namespace {

std::string point_text(cv::Point2d p, LengthUnit unit) {
    return "(" + length_text(p.x, unit) + ", " + length_text(p.y, unit) + ")";
}

// Angle of the arc's sweep direction at `at`: is `at` within the sweep?
bool within_sweep(const ArcGeometry& arc, cv::Point2d at) {
    const double angle = std::atan2(at.y - arc.centre.y, at.x - arc.centre.x);
    // Measured in the direction the arc runs, so that a negative sweep also counts up from its
    // start.
    double from_start = arc.sweep >= 0 ? angle - arc.start_angle : arc.start_angle - angle;
    // fmod keeps the sign of its dividend, so two full turns are added first to make it positive.
    // With a start of 3.0, a sweep of 1.0 and a point at -3.0, the difference of -6.0 becomes
    // about 0.28, which lies within the sweep.
    from_start = std::fmod(from_start + 4 * CV_PI, 2 * CV_PI);
    return from_start <= std::abs(arc.sweep);
}

void consider(std::optional<RoundFeature>& best, double& best_distance, const RoundFeature& feature,
              double distance) {
    // The first candidate is taken whatever its distance, so the starting value of best_distance
    // does not matter; on a tie the earlier one stays.
    if (!best || distance < best_distance) {
        best = feature;
        best_distance = distance;
    }
}

void search_shape(const OutlineShape& shape, cv::Point2d at, double reach,
                  std::optional<RoundFeature>& best, double& best_distance) {
    if (shape.circle) {
        const double off = cv::norm(at - shape.circle->centre);
        const double to_line = std::abs(off - shape.circle->radius);
        // Inside a circle the nearer of line and centre counts: at radius 1, a click 0.3 from the
        // centre scores 0.3, not 0.7. A click outside must come within reach of the line.
        if (to_line <= reach || off <= shape.circle->radius)
            consider(best, best_distance, {shape.circle->centre, shape.circle->radius, true},
                     std::min(to_line, off));
        return;
    }
    const std::size_t n = shape.vertices.size();
    for (std::size_t i = 0; i < n; ++i) {
        const OutlineVertex& from = shape.vertices[i];
        // A bulge of zero is a straight side, which has no centre or radius to offer.
        if (from.bulge == 0) continue;
        // The index wraps, so the last vertex's piece runs back to the first and closes the
        // outline.
        const cv::Point2d to = shape.vertices[(i + 1) % n].point;
        const ArcGeometry arc = arc_geometry(from.point, to, from.bulge);
        const double to_line = std::abs(cv::norm(at - arc.centre) - arc.radius);
        // The distance is to the arc's full circle, so the sweep check is needed to turn away
        // clicks near the part of that circle the outline does not follow.
        if (to_line <= reach && within_sweep(arc, at))
            consider(best, best_distance, {arc.centre, arc.radius, false}, to_line);
    }
}

}  // namespace

std::optional<RoundFeature> round_feature_near(const PictureDrawing& drawing, cv::Point2d at,
                                               double reach) {
    std::optional<RoundFeature> best;
    double best_distance = 0;
    for (const PartOutline& part : drawing.parts) {
        // A hole's inside is the hole's, not the part's.
        for (const OutlineShape& hole : part.holes)
            search_shape(hole, at, reach, best, best_distance);
        if (!best) search_shape(part.outline, at, reach, best, best_distance);
    }
    return best;
}

std::string round_feature_text(const RoundFeature& feature, LengthUnit unit) {
    const std::string size = feature.whole_circle
                                 ? "Circle ⌀" + length_text(2 * feature.radius, unit)
                                 : "Arc R" + length_text(feature.radius, unit);
    return size + " " + unit_caption(unit) + ", centre " + point_text(feature.centre, unit);
}

std::string DrawingMeasure::pick(const PictureDrawing& drawing, cv::Point2d at, double reach,
                                 LengthUnit unit) {
    const std::optional<RoundFeature> feature = round_feature_near(drawing, at, reach);
    const bool on_circle = feature && feature->whole_circle;
    bool all_centres = !picks_.empty();
    for (const Pick& earlier : picks_) all_centres = all_centres && earlier.centre;
    // Decided before the new pick is added: a fourth pick goes on only if it and all before it are
    // circle centres. More than three picks are therefore all centres.
    if (picks_.size() >= 3 && !(all_centres && on_circle)) picks_.clear();
    // A click on an arc stores the clicked point, since only whole circles give their centre.
    picks_.push_back({on_circle ? feature->centre : at, on_circle});

    const std::string caption = unit_caption(unit);
    const Pick& last = picks_.back();
    const std::string picked = (last.centre ? "Centre " : "Point ") + point_text(last.at, unit);
    if (picks_.size() == 1) return picked + ". Click another point for the distance.";
    if (picks_.size() == 2) {
        const cv::Point2d d = picks_[1].at - picks_[0].at;
        return "Distance " + length_text(cv::norm(d), unit) + " " + caption + " (X " +
               length_text(std::abs(d.x), unit) + ", Y " + length_text(std::abs(d.y), unit) +
               "). A third point gives the angle.";
    }
    const cv::Point2d a = picks_[0].at - picks_[1].at;
    const cv::Point2d b = picks_[2].at - picks_[1].at;
    // Cross and dot product together give 0 to 180 degrees, whichever way the picks turn. Arms of
    // (1, 0) and (0, 2) give atan2(2, 0), which is 90. If an arm has no length, both products are
    // zero and the angle reads 0.
    const double angle =
        std::atan2(std::abs(a.x * b.y - a.y * b.x), a.x * b.x + a.y * b.y) * 180 / CV_PI;
    const std::string angle_text = "Angle at the second point " + format_fixed(angle, 2) + "°";
    bool centres_only = true;
    for (const Pick& p : picks_) centres_only = centres_only && p.centre;
    if (centres_only) {
        std::vector<cv::Point2d> centres;
        for (const Pick& p : picks_) centres.push_back(p.at);
        // When no circle can be fitted, the readout falls back to the angle of the first three
        // picks.
        if (const std::optional<CircleFit> bolt = fit_circle(centres)) {
            return "Bolt circle through " + std::to_string(centres.size()) + " holes: ⌀" +
                   length_text(2 * bolt->radius, unit) + " " + caption + ", centre " +
                   point_text(bolt->centre, unit) + " (holes off it by up to " +
                   length_text(bolt->max_deviation, unit) + ")" +
                   (picks_.size() == 3 ? ". " + angle_text : std::string());
        }
    }
    return angle_text;
}

}  // namespace orvelle
