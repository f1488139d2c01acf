/*
 * Renders synthetic photographs of a flat board through a lens with known distortion, and finds
 * the pixel where a given board point lands. A pose becomes a homography from board inches to
 * ideal pixels. photograph runs the chain backwards, from each distorted sample through a lattice
 * of undistorted positions and the inverse homography to the shade, then adds blur and noise.
 * project runs it forwards for one point, so both need the same lens and homography to agree.
 */
#include "camera_scene.h"

#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace orvelle::bench {

namespace {

constexpr double kDegree = CV_PI / 180.0;

// Ideal pixel positions of a coarse lattice of distorted pixel positions,
// so each sample needs only a bilinear look-up instead of an iterative
// undistortion.
struct UndistortLattice {
    int step = 8;
    double origin = -1.0;
    int columns = 0;
    int rows = 0;
    std::vector<cv::Point2d> ideal;

    // Blends the four nodes around a distorted pixel. At x = 10, fx is 11 / 8 = 1.375, so node 1
    // (x = 7) counts 0.625 and node 2 (x = 15) counts 0.375. The index stops at columns - 2 so
    // that the right and lower neighbours exist.
    cv::Point2d at(double x, double y) const {
        const double fx = (x - origin) / step;
        const double fy = (y - origin) / step;
        const int ix = std::clamp(static_cast<int>(fx), 0, columns - 2);
        const int iy = std::clamp(static_cast<int>(fy), 0, rows - 2);
        const double ax = fx - ix;
        const double ay = fy - iy;
        const cv::Point2d& a = ideal[iy * columns + ix];
        const cv::Point2d& b = ideal[iy * columns + ix + 1];
        const cv::Point2d& c = ideal[(iy + 1) * columns + ix];
        const cv::Point2d& d = ideal[(iy + 1) * columns + ix + 1];
        return (a * (1 - ax) + b * ax) * (1 - ay) + (c * (1 - ax) + d * ax) * ay;
    }
};

UndistortLattice lattice_for(const Lens& lens) {
    UndistortLattice lattice;
    // The extra nodes carry the lattice past the last sample, which lies below width - 0.5. A
    // width of 2592 gives 324 + 3 = 327 columns, the last at -1 + 326 * 8 = 2607.
    lattice.columns = (lens.size.width + 2) / lattice.step + 3;
    lattice.rows = (lens.size.height + 2) / lattice.step + 3;
    std::vector<cv::Point2d> distorted;
    distorted.reserve(static_cast<size_t>(lattice.columns) * lattice.rows);
    for (int r = 0; r < lattice.rows; ++r) {
        for (int c = 0; c < lattice.columns; ++c) {
            distorted.emplace_back(lattice.origin + c * lattice.step,
                                   lattice.origin + r * lattice.step);
        }
    }
    if (cv::norm(lens.distortion) == 0.0) {
        lattice.ideal = distorted;
        return lattice;
    }
    // Passing the lens matrix again as the new projection keeps the result in pixels; without it
    // the points would come back as normalised coordinates.
    cv::undistortPoints(
        distorted, lattice.ideal, lens.matrix, lens.distortion, cv::noArray(), lens.matrix,
        cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 100, 1e-12));
    return lattice;
}

// Camera axes start aligned with the board (x right, y down, z into the
// board), then tilt about the board's x and y axes and turn about their own.
cv::Matx33d camera_to_board(double tilt_x, double tilt_y, double roll) {
    const auto turn = [](cv::Vec3d axis_angle) {
        cv::Matx33d r;
        cv::Rodrigues(axis_angle, r);
        return r;
    };
    // The product acts on a camera vector from right to left, so the roll comes first and leaves
    // the viewing axis unmoved.
    return turn({tilt_x * kDegree, 0, 0}) * turn({0, tilt_y * kDegree, 0}) *
           turn({0, 0, roll * kDegree});
}

}  // namespace

Lens make_lens(cv::Size size, double focal, double k1, double k2) {
    Lens lens;
    lens.size = size;
    // Pixel centres sit on whole numbers, so the middle of a 2592 wide frame is 1295.5.
    lens.matrix =
        cv::Matx33d(focal, 0, (size.width - 1) / 2.0, 0, focal, (size.height - 1) / 2.0, 0, 0, 1);
    lens.distortion = cv::Matx<double, 1, 5>(k1, k2, 0, 0, 0);
    return lens;
}

cv::Matx33d board_to_image(const Lens& lens, const cv::Vec3d& rvec, const cv::Vec3d& tvec) {
    cv::Matx33d rotation;
    cv::Rodrigues(rvec, rotation);
    // Board points have z = 0, so the third rotation column drops out and the translation takes
    // its place.
    const cv::Matx33d columns(rotation(0, 0), rotation(0, 1), tvec[0], rotation(1, 0),
                              rotation(1, 1), tvec[1], rotation(2, 0), rotation(2, 1), tvec[2]);
    return lens.matrix * columns;
}

cv::Point3d camera_centre(cv::Point2d aim, double height, double tilt_x, double tilt_y,
                          double roll) {
    // The height is measured along this axis, not plumb. Tilts of 4 and -3 degrees give about
    // (-0.052, -0.070, 0.996), so a height of 40 puts the camera near aim + (2.1, 2.8) at z =
    // -39.8.
    const cv::Vec3d axis = camera_to_board(tilt_x, tilt_y, roll) * cv::Vec3d(0, 0, 1);
    const cv::Vec3d centre = cv::Vec3d(aim.x, aim.y, 0) - axis * height;
    return {centre[0], centre[1], centre[2]};
}

cv::Matx33d board_to_image(const Lens& lens, cv::Point2d aim, double height, double tilt_x,
                           double tilt_y, double roll) {
    // The transpose inverts the rotation. The translation below takes the camera centre to the
    // origin and the aim to (0, 0, height), which falls on the principal point at any tilt or
    // roll.
    const cv::Matx33d board_to_camera = camera_to_board(tilt_x, tilt_y, roll).t();
    const cv::Point3d centre = camera_centre(aim, height, tilt_x, tilt_y, roll);
    const cv::Vec3d tvec = -(board_to_camera * cv::Vec3d(centre.x, centre.y, centre.z));
    cv::Vec3d rvec;
    cv::Rodrigues(board_to_camera, rvec);
    return board_to_image(lens, rvec, tvec);
}

cv::Point2d project(const Lens& lens, const cv::Matx33d& board_to_ideal, cv::Point2d board) {
    // Ideal pixel back to a normalised ray, then through the distortion.
    const cv::Vec3d ideal = board_to_ideal * cv::Vec3d(board.x, board.y, 1);
    const cv::Vec3d ray = lens.matrix.inv() * ideal;
    std::vector<cv::Point3d> object{{ray[0] / ray[2], ray[1] / ray[2], 1.0}};
    std::vector<cv::Point2d> image;
    cv::projectPoints(object, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), lens.matrix, lens.distortion,
                      image);
    return image.front();
}

cv::Mat photograph(const Lens& lens, const cv::Matx33d& board_to_ideal, const Shade& shade,
                   const Exposure& exposure) {
    const UndistortLattice lattice = lattice_for(lens);
    const cv::Matx33d to_board = board_to_ideal.inv();
    const int n = std::max(1, exposure.supersample);
    cv::Mat level(lens.size, CV_32F);
    // Rows are rendered on several threads, each writing its own rows. The shade is called from
    // them at the same time, so it must allow concurrent calls.
    cv::parallel_for_(cv::Range(0, lens.size.height), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            float* out = level.ptr<float>(y);
            for (int x = 0; x < lens.size.width; ++x) {
                double sum = 0.0;
                for (int sy = 0; sy < n; ++sy) {
                    // Samples sit at the centres of n equal cells across the pixel: for y = 10 and
                    // n = 4 at 9.625, 9.875, 10.125 and 10.375.
                    const double py = y - 0.5 + (sy + 0.5) / n;
                    for (int sx = 0; sx < n; ++sx) {
                        const double px = x - 0.5 + (sx + 0.5) / n;
                        const cv::Point2d ideal = lattice.at(px, py);
                        const double w =
                            to_board(2, 0) * ideal.x + to_board(2, 1) * ideal.y + to_board(2, 2);
                        const double bx =
                            (to_board(0, 0) * ideal.x + to_board(0, 1) * ideal.y + to_board(0, 2)) /
                            w;
                        const double by =
                            (to_board(1, 0) * ideal.x + to_board(1, 1) * ideal.y + to_board(1, 2)) /
                            w;
                        sum += shade(bx, by);
                    }
                }
                out[x] = static_cast<float>(exposure.black +
                                            (exposure.white - exposure.black) * sum / (n * n));
            }
        }
    });
    // Blur comes before noise; the other way round it would smooth the noise and tie neighbouring
    // pixels together.
    if (exposure.blur_sigma > 0.0)
        cv::GaussianBlur(level, level, cv::Size(0, 0), exposure.blur_sigma);
    if (exposure.noise_sigma > 0.0) {
        cv::Mat noise(lens.size, CV_32F);
        cv::RNG rng(exposure.seed);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, exposure.noise_sigma);
        level += noise;
    }
    cv::Mat grey;
    level.convertTo(grey, CV_8U);
    cv::Mat colour;
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
    return colour;
}

}  // namespace orvelle::bench
