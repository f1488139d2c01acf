/*
 * Renders synthetic photographs of printed boards together with the exact positions of their inner
 * corners. A page is drawn flat at some number of texels per square, sampled into the photo
 * through a homography or a lens model, and then given surroundings, blur and noise. The corners
 * go through the same geometry separately, so they are computed rather than detected and stay
 * exact whatever the image processing does. Drawing and sampling of one photo must use the same
 * texel count, because the board-to-texture matrix is built from it. The centred variant only
 * composes a homography and hands it to the flat one.
 */
#include "board_photos.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <string>

#include "patterns/charuco_board.h"

namespace orvelle::testing {

namespace {

constexpr double kMargin = 1.0;     // paper around the board, in squares
// Far below any grey level, so pixels sampled mostly from outside the page can still be told apart
// after interpolation.
constexpr double kOutside = -1000;  // marks pixels off the paper

// The printed page at `texel` pixels per square, blurred by one texel so that
// sampling it never aliases the square edges.
cv::Mat page_texture(PrintedBoard board, int texel, Lighting light) {
    // A 7 x 9 board at 48 texels per square gives a page of (7 + 2) * 48 = 432 by (9 + 2) * 48 =
    // 528 texels.
    const int width = static_cast<int>((board.cols + 2 * kMargin) * texel);
    const int height = static_cast<int>((board.rows + 2 * kMargin) * texel);
    cv::Mat page(height, width, CV_32F, cv::Scalar(light.paper));
    for (int r = 0; r < board.rows; ++r) {
        for (int c = 0; c < board.cols; ++c) {
            // An even sum is a black square, which makes the top-left one black; odd squares keep
            // the paper level and are the ones that can hold markers.
            if ((r + c) % 2 != 0) continue;
            page(cv::Rect(static_cast<int>((kMargin + c) * texel),
                          static_cast<int>((kMargin + r) * texel), texel, texel))
                .setTo(light.ink);
        }
    }
    if (board.charuco) {
        // The target is picked by row count alone: 15 rows take the tabloid one, 9 rows the letter
        // one. Marker positions come from the target, so the board's own size has to match it.
        const CharucoTarget& target = charuco_target_for(board.rows > 9 ? "tabloid" : "letter");
        for (int marker = 0; marker < target.marker_count(); ++marker) {
            const cv::Point2d square = charuco_marker_square(target, marker);
            const cv::Mat cells = charuco_marker_cells(target, marker);
            const double side = kMarkerShare * texel;
            // Half of what the marker leaves free goes on each side, which centres it in its
            // square.
            const double inset = (1.0 - kMarkerShare) / 2.0 * texel;
            const double cell = side / cells.cols;
            for (int row = 0; row < cells.rows; ++row) {
                for (int col = 0; col < cells.cols; ++col) {
                    // Only cells with value 0 are inked; the others already show paper.
                    if (cells.at<uchar>(row, col) != 0) continue;
                    // Both edges are rounded from the same formula, so the right edge of one cell
                    // is the left edge of the next. Rounding a cell width instead would leave gaps
                    // or overlaps when the cell is not a whole number of texels.
                    const int x0 = static_cast<int>(
                        std::lround((kMargin + square.x) * texel + inset + col * cell));
                    const int y0 = static_cast<int>(
                        std::lround((kMargin + square.y) * texel + inset + row * cell));
                    const int x1 = static_cast<int>(
                        std::lround((kMargin + square.x) * texel + inset + (col + 1) * cell));
                    const int y1 = static_cast<int>(
                        std::lround((kMargin + square.y) * texel + inset + (row + 1) * cell));
                    page(cv::Rect(x0, y0, x1 - x0, y1 - y0)).setTo(light.ink);
                }
            }
        }
    }
    cv::GaussianBlur(page, page, cv::Size(), 1.0);
    return page;
}

// Board units to texture pixels (texel centres at whole numbers).
cv::Matx33d board_to_texture(int texel) {
    // Texel 0 covers 0 to 1 but has its centre at coordinate 0, hence the half texel. At 48 texels
    // per square the board edge x = 0 lands on 47.5, midway between the last margin texel 47 and
    // the first board texel 48. Without the shift the photo would sit half a texel away from its
    // stated corners.
    return {
        double(texel), 0, kMargin * texel - 0.5, 0, double(texel), kMargin * texel - 0.5, 0, 0, 1};
}

// Only corners where four squares meet count: a 7 x 9 board gives 6 x 8 = 48, from (1, 1) to (6,
// 8), x running fastest. Callers compare corners by index, so this order must hold.
std::vector<cv::Point2f> inner_corners(PrintedBoard board) {
    std::vector<cv::Point2f> corners;
    for (int j = 1; j < board.rows; ++j) {
        for (int i = 1; i < board.cols; ++i) corners.emplace_back(float(i), float(j));
    }
    return corners;
}

// Light board around the paper, optics blur, sensor noise, 8-bit clipping.
cv::Mat finish_photo(cv::Mat sampled, Lighting light) {
    // The mask has to be taken before the blur, which would smear the marker value into the paper.
    cv::Mat outside = sampled < kOutside / 2;
    sampled.setTo(light.light_board, outside);
    cv::GaussianBlur(sampled, sampled, cv::Size(), 1.0);
    // Noise comes after the blur so that it stays independent from pixel to pixel, and a sigma of
    // 0 leaves the picture noise-free.
    if (light.noise_sigma > 0) {
        cv::Mat noise(sampled.size(), CV_32F);
        // A local generator seeded from the lighting makes the same settings give the same noise
        // on each run.
        cv::RNG rng(static_cast<uint64_t>(light.seed));
        rng.fill(noise, cv::RNG::NORMAL, 0.0, light.noise_sigma);
        sampled += noise;
    }
    cv::Mat grey;
    // Levels stay in floating point until here, so a light board at 300 with a sigma of 2 ends up
    // an even 255 with its noise clipped away.
    sampled.convertTo(grey, CV_8U);  // rounds and clips
    cv::Mat bgr;
    cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

// Marker cells are an eighth of a square: they need a finer page.
int texel_for(double pixels_per_square, PrintedBoard board) {
    // Rounding up keeps the page at least as fine as the estimate: 42.7 pixels per square give 43
    // texels for a plain board, and the minimum of 48 with markers.
    return std::max(board.charuco ? 48 : 8, static_cast<int>(std::ceil(pixels_per_square)));
}

}  // namespace

// The scale is the square root of the area factor of the upper-left 2 x 2 part, leaving
// perspective aside. A matrix that only turns and enlarges 70 times gives sqrt(c² + s²) = 70,
// whatever the angle.
BoardPhoto photograph_flat(cv::Size image_size, PrintedBoard board,
                           const cv::Matx33d& board_to_image, Lighting light) {
    // Sample the page at least as finely as the photo shows it.
    const double scale = std::sqrt(std::abs(board_to_image(0, 0) * board_to_image(1, 1) -
                                            board_to_image(0, 1) * board_to_image(1, 0)));
    const int texel = texel_for(scale, board);
    const cv::Mat page = page_texture(board, texel, light);
    // Read from right to left: texture pixel to board units, then board units to photo pixel.
    // warpPerspective expects this forward direction and inverts it itself.
    const cv::Matx33d texture_to_image = board_to_image * board_to_texture(texel).inv();
    cv::Mat sampled;
    cv::warpPerspective(page, sampled, cv::Mat(texture_to_image), image_size, cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar(kOutside));
    BoardPhoto photo;
    photo.image = finish_photo(sampled, light);
    cv::perspectiveTransform(inner_corners(board), photo.corners, cv::Mat(board_to_image));
    return photo;
}

std::vector<std::filesystem::path> write_five_centred_boards(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> paths;
    // Together with the shrinking share this varies the views: squares go from 0.7 * 600 / 9 =
    // 46.7 pixels in the first photo to 33.3 in the last.
    const double angles[] = {0, 12, -10, 20, -18};
    for (int i = 0; i < 5; ++i) {
        const BoardPhoto board =
            photograph_centred({800, 600}, PrintedBoard{7, 9}, 0.7 - 0.05 * i, angles[i], {});
        const std::filesystem::path path = folder / ("board" + std::to_string(i) + ".png");
        if (!cv::imwrite(path.string(), board.image))
            throw std::runtime_error("could not write " + path.string());
        paths.push_back(path);
    }
    return paths;
}

BoardPhoto photograph_centred(cv::Size image_size, PrintedBoard board, double height_share,
                              double angle_degrees, Lighting light) {
    // Side of one square in pixels; a share of 0.8 of 1080 rows over 9 squares gives 96.
    const double square = height_share * image_size.height / board.rows;
    const double angle = angle_degrees * CV_PI / 180.0;
    const double c = std::cos(angle) * square;
    const double s = std::sin(angle) * square;
    const cv::Point2d centre(image_size.width / 2.0, image_size.height / 2.0);
    // Rotate and scale about the board centre, then a mild keystone.
    const cv::Matx33d to_centre(1, 0, -board.cols / 2.0, 0, 1, -board.rows / 2.0, 0, 0, 1);
    // c and s already carry the square size, so this both turns and enlarges. With y pointing
    // down, a positive angle turns the board clockwise on screen.
    const cv::Matx33d turn(c, -s, 0, s, c, 0, 0, 0, 1);
    // Applied while the origin is still the board centre, where the divisor is exactly 1, so the
    // centre stays in the middle of the frame. Half a frame width to the right it is 1 + 0.03 / 2
    // = 1.015, which shrinks that side by about 1.5 %.
    const cv::Matx33d keystone(1, 0, 0, 0, 1, 0, 0.03 / image_size.width, 0.02 / image_size.height,
                               1);
    const cv::Matx33d place(1, 0, centre.x, 0, 1, centre.y, 0, 0, 1);
    return photograph_flat(image_size, board, place * keystone * turn * to_centre, light);
}

BoardPhoto photograph_with_lens(cv::Size image_size, PrintedBoard board, const cv::Matx33d& camera,
                                const cv::Vec<double, 5>& distortion, const cv::Vec3d& rvec,
                                const cv::Vec3d& tvec, Lighting light) {
    cv::Matx33d rotation;
    cv::Rodrigues(rvec, rotation);
    // Ideal image plane from board units: columns r1, r2, t.
    const cv::Matx33d board_to_plane(rotation(0, 0), rotation(0, 1), tvec[0], rotation(1, 0),
                                     rotation(1, 1), tvec[1], rotation(2, 0), rotation(2, 1),
                                     tvec[2]);
    // An estimate at the depth of the board origin: a focal length of 3600 at depth 24 gives 150
    // pixels per square. The depth must be positive.
    const double pixels_per_square = camera(0, 0) / tvec[2];
    const int texel = texel_for(pixels_per_square, board);
    const cv::Mat page = page_texture(board, texel, light);

    // Every pixel back through the lens to the board, then to the page. The
    // mapping is smooth, so it is worked out at the centres of 4 x 4 pixel
    // blocks and interpolated in between.
    constexpr int kBlock = 4;
    // Rounded up so the blocks cover the whole frame: 1081 pixels need 271 blocks, which span
    // 1084.
    const cv::Size coarse((image_size.width + kBlock - 1) / kBlock,
                          (image_size.height + kBlock - 1) / kBlock);
    std::vector<cv::Point2f> pixels;
    pixels.reserve(static_cast<std::size_t>(coarse.area()));
    for (int y = 0; y < coarse.height; ++y) {
        for (int x = 0; x < coarse.width; ++x) {
            // Block 0 holds pixels 0 to 3, so its centre is 1.5. The resize below aligns centres
            // the same way; sampling at block corners would shift the whole picture.
            pixels.emplace_back(float(x * kBlock + (kBlock - 1) / 2.0),
                                float(y * kBlock + (kBlock - 1) / 2.0));
        }
    }
    std::vector<cv::Point2f> ideal;
    // Distortion is undone by iteration, hence the tight stopping rule. With no new camera matrix
    // given, the results are ideal plane coordinates, which is what the inverse of board_to_plane
    // takes.
    cv::undistortPoints(
        pixels, ideal, cv::Mat(camera), cv::Mat(distortion), cv::noArray(), cv::noArray(),
        cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 50, 1e-12));
    std::vector<cv::Point2f> on_page;
    cv::perspectiveTransform(ideal, on_page,
                             cv::Mat(board_to_texture(texel) * board_to_plane.inv()));
    cv::Mat map;
    // The points were filled row by row, so the list can be viewed as a two-channel image, one row
    // per block row.
    cv::resize(cv::Mat(on_page).reshape(2, coarse.height), map,
               cv::Size(coarse.width * kBlock, coarse.height * kBlock), 0, 0, cv::INTER_LINEAR);
    // Cuts off the part of the last blocks beyond the frame; remap gives its output the size of
    // the map.
    map = map(cv::Rect(cv::Point(), image_size));
    cv::Mat sampled;
    // Unlike the warp in the flat case, the map runs backwards: for each photo pixel it holds the
    // page position to read.
    cv::remap(page, sampled, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
              cv::Scalar(kOutside));

    BoardPhoto photo;
    photo.image = finish_photo(sampled, light);
    std::vector<cv::Point3f> corners3d;
    for (const cv::Point2f& corner : inner_corners(board))
        corners3d.emplace_back(corner.x, corner.y, 0.0f);
    // Projected forward through the lens directly, so the true corners carry none of the map's
    // interpolation error.
    cv::projectPoints(corners3d, rvec, tvec, cv::Mat(camera), cv::Mat(distortion), photo.corners);
    return photo;
}

cv::Point2f inner_corner(PrintedBoard board, int id) {
    // With 7 columns there are 6 corners per row, so id 5 is (6, 1) and id 6 starts the next row
    // at (1, 2). The board needs at least 2 columns, or the division is by zero.
    return {float(1 + id % (board.cols - 1)), float(1 + id / (board.cols - 1))};
}

double corner_error(const std::vector<cv::Point2f>& found, const std::vector<cv::Point2f>& truth) {
    // An empty result counts as infinitely wrong too, so finding nothing cannot pass an upper
    // bound.
    if (found.size() != truth.size() || found.empty())
        return std::numeric_limits<double>::infinity();
    double forward = 0;
    double backward = 0;
    for (std::size_t i = 0; i < found.size(); ++i) {
        forward = std::max(forward, cv::norm(found[i] - truth[i]));
        backward = std::max(backward, cv::norm(found[i] - truth[truth.size() - 1 - i]));
    }
    // One order has to fit as a whole: each direction keeps its own worst distance, and matches
    // from the two are not mixed.
    return std::min(forward, backward);
}

}  // namespace orvelle::testing
