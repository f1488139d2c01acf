// The spread parts (plates with a window in every quarter of the frame,
// gussets, chamfers, a strip, a rounded square) photographed by the shop's
// camera through its barrel lens on an unevenly lit board, from two camera
// poses, and drawn by the command line a shop uses: `lens` from the board
// photos, `perspective --find-corners` from the printed target, `trace` in
// both drawing styles. Every part is drawn, every sharp corner (outer or of
// an opening) lies on its true vertex, and no drawn point strays off the
// true outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "cli_run.h"
#include "dxf_lines.h"
#include "fakes/temp_home.h"
#include "shop_photos.h"
#include "spread_scene.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;

struct Pose {
    const char* name;
    double tilt_x, tilt_y, roll;
};

class ShopCorners : public ::testing::TestWithParam<Pose> {
  protected:
    TempDir home;
    fs::path config() const { return home.path() / "config"; }

    QString write_photo(const std::string& name, const cv::Mat& image) const {
        const fs::path path = home.path() / name;
        EXPECT_TRUE(cv::imwrite(path.string(), image));
        return q(path);
    }

    CliRun cli(QStringList arguments) const {
        arguments.prepend(q(config()));
        arguments.prepend("--config");
        return run_cli(arguments, home.path());
    }
};

TEST_P(ShopCorners, LieOnTheirTrueVerticesInBothStyles) {
    const Pose pose = GetParam();
    // The camera's own density near 140 px/inch (a 5 MP frame over the
    // bed), as the drawings' accuracy is promised for.
    bench::ShopSettings settings;
    settings.frame = {2592, 1944};
    settings.supersample = 2;
    // Enough board photos that the lens is known out to the frame's corners:
    // with the ten of a quick calibration, sizes there are 0.003-0.004 in off.
    settings.views = 20;
    settings.tilt_x = pose.tilt_x, settings.tilt_y = pose.tilt_y, settings.roll = pose.roll;
    settings.layout = [](cv::Point2d at, cv::Size2d size) { return bench::spread_parts(at, size); };
    const bench::ShopPhotos shop = bench::shop_photos(settings);
    ASSERT_FALSE(shop.target.empty()) << "poppler could not render the printed target";
    fs::create_directories(config());
    QStringList lens = {"lens"};
    for (std::size_t k = 0; k < shop.boards.size(); ++k)
        lens << write_photo("board_" + std::to_string(k) + ".png", shop.boards[k]);
    const CliRun calibrated = cli(lens);
    ASSERT_EQ(calibrated.status, 0) << calibrated.err;
    const CliRun perspective = cli({"perspective", "--find-corners", "--size", "16x10",
                                    write_photo("target.png", shop.target)});
    ASSERT_EQ(perspective.status, 0) << perspective.err;
    const QString parts = write_photo("parts.png", shop.parts);

    for (const char* style : {"lines", "outlines"}) {
        const fs::path drawing = home.path() / (std::string(style) + ".dxf");
        const CliRun traced = cli({"trace", parts, "-o", q(drawing), "--style", style});
        ASSERT_EQ(traced.status, 0) << traced.err;
        const bench::DxfDrawing read =
            bench::read_dxf_drawing(drawing, std::string(style) == "lines" ? 1e300 : 0.002);
        for (const bench::PartFigures& part : bench::measure_spread(read.layers, shop.placed)) {
            SCOPED_TRACE(std::string(style) + ": " + part.name);
            ASSERT_TRUE(part.found);
            for (std::size_t k = 0; k < part.corner_cuts.size(); ++k)
                EXPECT_LT(part.corner_cuts[k], 0.003) << part.corner_kinds[k] << " corner " << k;
            // A spur past a corner, or a square corner drawn over a
            // chamfer, stands 0.01 in or more off the outline.
            EXPECT_LT(part.stray, 0.005);
            if (part.radius_error) {
                EXPECT_LT(std::fabs(*part.radius_error), 0.0015);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TwoCameraPoses, ShopCorners,
                         ::testing::Values(Pose{"a", 4.0, -3.0, 1.0}, Pose{"b", -6.0, 4.0, -1.5}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvelle::testing
