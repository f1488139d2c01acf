#include "prism_scene.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace orvelle::bench {

namespace {

// Cells of the grid that indexes the walls, inches: a sample looks only at
// the few walls whose box meets its cell.
constexpr double kCell = 0.05;

// A wall as the board sees it: the convex quad between an edge at the board
// and the same edge on the top face, as four half-planes, each holding the
// points where a x + b y + c >= 0.
struct Wall {
    cv::Vec3d sides[4];

    bool holds(double x, double y) const {
        for (const cv::Vec3d& side : sides)
            if (side[0] * x + side[1] * y + side[2] < 0) return false;
        return true;
    }
};

// Where the parts stand between the board and the camera. A board point is
// dark when its ray to the camera passes through a part below the parts'
// top: when, seen from above, the ray's stretch from the board to the top's
// height meets the material. That is where the point lies on the material
// itself, on the top face (the material scaled about the nadir) or on a
// wall between them.
class Silhouette {
  public:
    Silhouette(const std::vector<FlatPart>& parts, cv::Point3d camera, double thickness)
        : material_(parts),
          nadir_(camera.x, camera.y),
          shrink_((-camera.z - thickness) / -camera.z) {
        const double grow = 1.0 / shrink_;
        const auto lifted = [&](cv::Point2d p) { return nadir_ + (p - nadir_) * grow; };
        std::vector<cv::Rect2d> boxes;
        for (const FlatPart& part : parts) {
            for (const std::vector<cv::Point2d>& polygon : part.polygons) {
                for (std::size_t i = 0; i < polygon.size(); ++i) {
                    const cv::Point2d a = polygon[i], b = polygon[(i + 1) % polygon.size()];
                    const cv::Point2d corners[4] = {a, b, lifted(b), lifted(a)};
                    // An edge on a line through the nadir shows its wall edge-on.
                    const double twice_area =
                        (b - a).cross(corners[2] - a) + (corners[2] - a).cross(corners[3] - a);
                    if (std::fabs(twice_area) < 1e-12) continue;
                    const double sign = twice_area > 0 ? 1.0 : -1.0;
                    Wall wall;
                    for (int k = 0; k < 4; ++k) {
                        const cv::Point2d p = corners[k], d = corners[(k + 1) % 4] - p;
                        wall.sides[k] = sign * cv::Vec3d(-d.y, d.x, d.y * p.x - d.x * p.y);
                    }
                    walls_.push_back(wall);
                    boxes.push_back(box_of(std::vector<cv::Point2d>(corners, corners + 4)));
                }
            }
        }
        index(boxes);
    }

    bool covers(double x, double y) const {
        if (material_.covers(x, y)) return true;
        if (material_.covers(nadir_.x + (x - nadir_.x) * shrink_,
                             nadir_.y + (y - nadir_.y) * shrink_))
            return true;
        const double cx = (x - origin_.x) / kCell, cy = (y - origin_.y) / kCell;
        if (!(cx >= 0 && cy >= 0 && cx < columns_ && cy < rows_)) return false;
        const int cell = static_cast<int>(cy) * columns_ + static_cast<int>(cx);
        for (int k = first_[cell]; k < first_[cell + 1]; ++k)
            if (walls_[members_[k]].holds(x, y)) return true;
        return false;
    }

  private:
    // Lists each wall in every cell its box meets.
    void index(const std::vector<cv::Rect2d>& boxes) {
        if (boxes.empty()) return;
        cv::Rect2d all = boxes.front();
        for (const cv::Rect2d& box : boxes) all |= box;
        origin_ = all.tl();
        columns_ = static_cast<int>(std::floor(all.width / kCell)) + 1;
        rows_ = static_cast<int>(std::floor(all.height / kCell)) + 1;
        const auto cells_of = [&](const cv::Rect2d& box) {
            const int x0 =
                std::clamp(static_cast<int>((box.x - origin_.x) / kCell), 0, columns_ - 1);
            const int y0 = std::clamp(static_cast<int>((box.y - origin_.y) / kCell), 0, rows_ - 1);
            const int x1 =
                std::clamp(static_cast<int>((box.br().x - origin_.x) / kCell), 0, columns_ - 1);
            const int y1 =
                std::clamp(static_cast<int>((box.br().y - origin_.y) / kCell), 0, rows_ - 1);
            return cv::Vec4i(x0, y0, x1, y1);
        };
        first_.assign(columns_ * rows_ + 1, 0);
        for (const cv::Rect2d& box : boxes) {
            const cv::Vec4i c = cells_of(box);
            for (int y = c[1]; y <= c[3]; ++y)
                for (int x = c[0]; x <= c[2]; ++x) ++first_[y * columns_ + x + 1];
        }
        for (std::size_t k = 1; k < first_.size(); ++k) first_[k] += first_[k - 1];
        members_.resize(first_.back());
        std::vector<int> filled(first_.begin(), first_.end() - 1);
        for (std::size_t w = 0; w < boxes.size(); ++w) {
            const cv::Vec4i c = cells_of(boxes[w]);
            for (int y = c[1]; y <= c[3]; ++y)
                for (int x = c[0]; x <= c[2]; ++x)
                    members_[filled[y * columns_ + x]++] = static_cast<int>(w);
        }
    }

    Footprint material_;
    cv::Point2d nadir_;
    double shrink_;  // board point to the top face's point on the same ray, about the nadir
    std::vector<Wall> walls_;
    cv::Point2d origin_;
    int columns_ = 0, rows_ = 0;
    std::vector<int> first_;    // each cell's walls: members_[first_[cell] .. first_[cell + 1])
    std::vector<int> members_;  // wall indices
};

}  // namespace

Shade on_uneven_board_thick(const std::vector<FlatPart>& parts, cv::Point2d at, cv::Size2d size,
                            double falloff, cv::Point3d camera, double thickness) {
    if (thickness == 0) return on_uneven_board(parts, at, size, falloff);
    if (!(camera.z < 0) || !(thickness > 0 && thickness < -camera.z))
        throw std::invalid_argument("parts must stand below a camera above the board");
    const auto silhouette = std::make_shared<const Silhouette>(parts, camera, thickness);
    const BoardLight light(at, size, falloff);
    return [silhouette, light](double x, double y) {
        return silhouette->covers(x, y) ? 0.0f : light(x, y);
    };
}

}  // namespace orvelle::bench
