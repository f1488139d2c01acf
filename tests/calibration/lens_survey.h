#pragma once

#include <string>
#include <vector>

#include "lens_sets.h"

namespace orvelle::testing {

// A 5 MP shop camera with strong barrel distortion, a sixth-order term and
// small tangential terms, as calibrations meet in the field.
TestLens shop_camera_lens();

// Where the boards of a rendered calibration set lie: kept near the middle
// of the frame, or reaching into its corners (inner corners all in view,
// outer squares possibly cut by the frame's edge).
enum class BoardReach { middle, corners };

// `count` letter-board photographs through `lens` (seeded): poses, sensor
// noise and light level vary from photo to photo.
std::vector<BoardPhoto> survey_photos(const TestLens& lens, BoardReach reach, int count,
                                      unsigned seed);

// One calibration set judged three ways against the true lens.
struct SurveyedSet {
    std::string name;
    int photos = 0;
    int used = 0;              // photographs the program used
    int opencv_used = 0;       // photographs OpenCV's own detector used
    double truth = -1.0;       // the program's error at the corrected picture's corners, px
    double opencv = -1.0;      // the same for plain OpenCV, px; -1 when it failed
    double estimate = -1.0;    // the program's estimate, px; -1 without one
    bool no_warnings = false;  // the report said "No warnings."
    bool sixth_order = true;   // k3 fitted
    bool tangential = true;    // p1, p2 fitted
};

// Calibrates `photos` with the program (as `lens` does it, through
// CameraCalibration in a scratch folder) and with plain OpenCV
// (findChessboardCornersSB and calibrateCamera with all five terms).
SurveyedSet survey_set(const std::string& name, const TestLens& lens,
                       const std::vector<BoardPhoto>& photos);

}  // namespace orvelle::testing
