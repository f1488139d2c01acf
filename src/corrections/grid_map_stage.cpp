/*
 * Corrects pictures with a measured grid map and carries points through it both ways. The map runs
 * from output to source, so backward is a plain interpolated lookup, while forward has to search
 * the map and invert it locally. A picture of the wrong size is reported as text by size_problem,
 * or thrown as SpatialMapMismatch by correct_spatial. Unless both maps are present, points are
 * left where they are.
 */
#include "corrections/grid_map_stage.h"

#include <algorithm>
#include <limits>
#include <opencv2/imgproc.hpp>

#include "calibration/spatial_calibration.h"
#include "corrections/picture_history.h"

namespace orvelle {

namespace {

cv::Point2d map_at(const cv::Mat& map_x, const cv::Mat& map_y, int x, int y) {
    // Mat::at takes the row first, hence y before x.
    return {map_x.at<float>(y, x), map_y.at<float>(y, x)};
}

// The grid map says, for each output pixel, which source position it shows;
// a source point therefore lands where the map points at it. The nearest
// map entry gives the pixel, one linear step within its cell the fraction.
cv::Point2d through_grid_map(const cv::Point2d& source, const cv::Mat& map_x,
                             const cv::Mat& map_y) {
    double best = std::numeric_limits<double>::infinity();
    cv::Point nearest(0, 0);
    for (int y = 0; y < map_x.rows; ++y) {
        const float* xs = map_x.ptr<float>(y);
        const float* ys = map_y.ptr<float>(y);
        for (int x = 0; x < map_x.cols; ++x) {
            const double dx = xs[x] - source.x;
            const double dy = ys[x] - source.y;
            const double distance = dx * dx + dy * dy;
            // Squared distances order the same as real ones. On a tie the first entry in row order
            // stays, and a NaN entry never wins because its comparison is false.
            if (distance < best) {
                best = distance;
                nearest = {x, y};
            }
        }
    }
    // A cell needs two entries each way; a smaller map can only give the whole pixel.
    if (map_x.cols < 2 || map_x.rows < 2) return cv::Point2d(nearest);
    // In the last column or row the cell before it supplies the slopes: in a map 640 wide,
    // nearest.x = 639 gives x0 = 638. The origin stays at the nearest entry itself.
    const int x0 = std::min(nearest.x, map_x.cols - 2);
    const int y0 = std::min(nearest.y, map_x.rows - 2);
    const cv::Point2d origin = map_at(map_x, map_y, nearest.x, nearest.y);
    const cv::Point2d along_x = map_at(map_x, map_y, x0 + 1, y0) - map_at(map_x, map_y, x0, y0);
    const cv::Point2d along_y = map_at(map_x, map_y, x0, y0 + 1) - map_at(map_x, map_y, x0, y0);
    const double determinant = along_x.x * along_y.y - along_x.y * along_y.x;
    // The cell is squashed to a line or a point, so no step can be solved for and the division
    // below would fail.
    if (determinant == 0.0) return cv::Point2d(nearest);
    const cv::Point2d offset = source - origin;
    // Solves offset = step_x * along_x + step_y * along_y. With along_x (2, 0), along_y (0, 4) and
    // offset (1, 1), the determinant is 8 and the steps are 0.5 and 0.25, so nearest (10, 20)
    // becomes (10.5, 20.25).
    const double step_x = (offset.x * along_y.y - offset.y * along_y.x) / determinant;
    const double step_y = (along_x.x * offset.y - along_x.y * offset.x) / determinant;
    return {nearest.x + step_x, nearest.y + step_y};
}

// The map's source position at a corrected point, between its entries.
cv::Point2d map_value(const SpatialCalibration& spatial, cv::Point2d at) {
    cv::Mat x, y;
    // A patch of one pixel centred on the point is the bilinear value there; beyond the edge, the
    // border entries are repeated.
    cv::getRectSubPix(*spatial.map_x, cv::Size(1, 1), cv::Point2f(at), x, CV_32F);
    cv::getRectSubPix(*spatial.map_y, cv::Size(1, 1), cv::Point2f(at), y, CV_32F);
    return {x.at<float>(0, 0), y.at<float>(0, 0)};
}

}  // namespace

SpatialMapMismatch::SpatialMapMismatch(cv::Size map_size, cv::Size picture_size)
    : std::runtime_error("the spatial correction map is " + size_text(map_size) +
                         " pixels but the picture is " + size_text(picture_size)),
      map_size(map_size),
      picture_size(picture_size) {}

cv::Mat correct_spatial(const cv::Mat& picture, const SpatialCalibration& spatial) {
    // Checked before the map is applied, so the caller gets both sizes in the exception. A model
    // that is uncalibrated or has no map skips the check.
    if (spatial.is_calibrated() && spatial.map_x && spatial.map_x->size() != picture.size())
        throw SpatialMapMismatch(spatial.map_x->size(), picture.size());
    return spatial.apply_correction(picture);
}

std::optional<StoredModelProblem> GridMapStage::model_problem(const SpatialCalibration& spatial) {
    if (!spatial.load_error) return std::nullopt;
    return StoredModelProblem{"spatial calibration", spatial.calibration_file, *spatial.load_error};
}

bool GridMapStage::runs_after_warp() const { return spatial_.measured_after_perspective; }

bool GridMapStage::has_maps() const { return spatial_.map_x && spatial_.map_y; }

cv::Mat GridMapStage::apply(cv::Mat picture) const { return correct_spatial(picture, spatial_); }

std::optional<std::string> GridMapStage::size_problem(cv::Size input, cv::Size frame) const {
    // `input` is what reaches this stage and decides the fit; `frame` appears only in the text,
    // because an earlier warp can make the two differ.
    if (!spatial_.map_x || spatial_.map_x->size() == input) return std::nullopt;
    return "The spatial correction map is " + size_text(spatial_.map_x->size()) +
           " pixels but the photo of " + size_text(frame) + " pixels comes to " + size_text(input) +
           " there: take the photo at the size the grid was photographed at, or "
           "calibrate the grid again.";
}

void GridMapStage::forward(std::vector<cv::Point2d>& points, cv::Size) const {
    if (!has_maps()) return;
    // Each point scans the whole map, so the cost is points times map entries: 100 points on a
    // 4000 x 3000 map take 1.2 billion distances.
    for (cv::Point2d& point : points)
        point = through_grid_map(point, *spatial_.map_x, *spatial_.map_y);
}

void GridMapStage::backward(std::vector<cv::Point2d>& points, cv::Size) const {
    if (!has_maps()) return;
    // The map itself says where each corrected pixel came from.
    for (cv::Point2d& point : points) point = map_value(spatial_, point);
}

void GridMapStage::note(PictureHistory& history) const { history.spatial = true; }

}  // namespace orvelle
