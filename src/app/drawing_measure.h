#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/picture_drawing.h"
#include "support/length_unit.h"

namespace orvelle {

// A round feature of the drawing: a whole circle, or an arc piece of an
// outline. Drawing inches.
struct RoundFeature {
    cv::Point2d centre;
    double radius = 0;
    bool whole_circle = false;
};

// The circle or arc whose line passes within `reach` inches of `at`, or, for
// a circle, that holds `at` inside; the nearest when several do.
std::optional<RoundFeature> round_feature_near(const PictureDrawing& drawing, cv::Point2d at,
                                               double reach);

// "Circle ⌀0.400 inches, centre (1.250, 0.750)" or "Arc R0.250 inches, ..."
std::string round_feature_text(const RoundFeature& feature, LengthUnit unit);

// The measuring tool of the result view, on the fitted drawing. A click on
// a circle (on its line or inside it) picks its centre; elsewhere the point
// itself. Two picks give a distance, three an angle; picks that are all
// circle centres go on, and from three of them give the bolt circle through
// them. After three ordinary picks the next one starts again.
class DrawingMeasure {
  public:
    struct Pick {
        cv::Point2d at;  // drawing inches
        bool centre = false;
    };

    // The readout after the pick.
    std::string pick(const PictureDrawing& drawing, cv::Point2d at, double reach, LengthUnit unit);
    void clear() { picks_.clear(); }
    const std::vector<Pick>& picks() const { return picks_; }

  private:
    std::vector<Pick> picks_;
};

}  // namespace orvelle
