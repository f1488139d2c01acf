/*
 * Exercises the lookup tables of a spatial calibration through their whole life (saved to an .npz
 * archive, loaded, applied to a picture, cleared) and the printable grid sheet drawn as a PDF. The
 * archive is checked from outside: numpy reads what the engine wrote, and the engine reads what
 * numpy wrote. Each test works in its own temporary folder. An engine loads the file in its folder
 * while it is constructed, so tests that want to watch a load build the engine on an empty folder,
 * point `calibration_file` at the archive and then load explicitly.
 */
#include "calibration/spatial_calibration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <set>
#include <sstream>

#include "fakes/temp_home.h"
#include "support/config_lock.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPython = ORVELLE_SYSTEM_PYTHON;

// Runs a Python program with numpy; its printed output, or a test failure.
std::string run_python(const TempDir& dir, const std::string& program,
                       const std::string& arguments = "") {
    // The script name is fixed, so a second call in the same folder overwrites the first program.
    const fs::path script = dir.path() / "check.py";
    std::ofstream(script) << program;
    std::string output;
    // The command line is put together without quoting, so the paths passed in must hold no spaces
    // or shell characters.
    const int code = run_command(kPython + " " + script.string() + " " + arguments, &output);
    // A failed run does not stop the caller: whatever was printed is still returned, and the
    // comparison that follows fails on it too.
    EXPECT_EQ(code, 0) << output;
    return output;
}

// Maps whose every value tells where it sits.
std::pair<cv::Mat, cv::Mat> telling_maps(int rows, int columns) {
    // Quarters and halves of this size are exact in a 32-bit float, so tests may compare with zero
    // tolerance. For example, row 2, column 3 holds x = 3.25 and y = -3. A swap of rows and
    // columns, or of the two tables, would change the values.
    cv::Mat x(rows, columns, CV_32F), y(rows, columns, CV_32F);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            x.at<float>(r, c) = static_cast<float>(c) + 0.25f;
            y.at<float>(r, c) = static_cast<float>(r) * -1.5f;
        }
    }
    return {x, y};
}

// Loads quietly; the printed lines are returned through `printed`.
bool load_into(SpatialCalibration& engine, std::string* printed) {
    // The capture must begin before the load, since the message is printed during it.
    StdoutCapture out;
    const bool loaded = engine.load_calibration();
    *printed = out.take();
    return loaded;
}

TEST(SpatialCalibration, WithoutFileIsNotCalibratedAndLeavesPicturesAlone) {
    TempDir dir;
    std::string printed;
    {
        // The capture starts before the engine exists because construction already tries to load;
        // a missing file must pass without a message.
        StdoutCapture out;
        SpatialCalibration engine(dir.path());
        printed = out.take();
        EXPECT_FALSE(engine.is_calibrated());
        EXPECT_EQ(engine.calibration_file, dir.path() / "spatial_calibration.npz");
        const cv::Mat picture(20, 30, CV_8UC3, cv::Scalar(1, 2, 3));
        const cv::Mat result = engine.apply_correction(picture);
        EXPECT_EQ(result.data, picture.data);     // the very same picture
        EXPECT_FALSE(engine.save_calibration());  // nothing to save
    }
    EXPECT_EQ(printed, "");
}

TEST(SpatialCalibration, ArchiveReadsInNumpyAsTheFixedLayout) {
    TempDir dir;
    SpatialCalibration engine(dir.path());
    auto [x, y] = telling_maps(3, 5);
    engine.map_x = x;
    engine.map_y = y;
    engine.grid_spacing_inches = 0.25;
    ASSERT_TRUE(engine.save_calibration());
    EXPECT_TRUE(engine.is_calibrated());

    // The program prints the member order, whether all are stored uncompressed, the first eight
    // bytes of one member (the npy magic and format version 1.0), then types, shapes and values.
    // Reading with numpy keeps a mistake shared by the engine's writer and reader from cancelling
    // out.
    const std::string output = run_python(dir, R"(
import sys, zipfile
import numpy as np
path = sys.argv[1]
with zipfile.ZipFile(path) as archive:
    infos = archive.infolist()
    print([i.filename for i in infos], all(i.compress_type == zipfile.ZIP_STORED for i in infos))
    print(archive.read('map_x.npy')[:8] == b'\x93NUMPY\x01\x00')
z = np.load(path)
print(z['map_x'].dtype.str, z['map_x'].shape, z['map_y'].dtype.str, z['map_y'].shape)
print(z['grid_spacing'].dtype.str, z['grid_spacing'].shape, float(z['grid_spacing']))
r, c = np.mgrid[0:3, 0:5]
print(np.array_equal(z['map_x'], (c + 0.25).astype(np.float32)), np.array_equal(z['map_y'], (r * -1.5).astype(np.float32)))
)",
                                          (dir.path() / "spatial_calibration.npz").string());
    // "<f4" and "<f8" are little-endian 32-bit and 64-bit floats. The empty shape "()" means the
    // spacing is a bare scalar, not an array of one element.
    EXPECT_EQ(output,
              "['map_x.npy', 'map_y.npy', 'grid_spacing.npy'] True\n"
              "True\n"
              "<f4 (3, 5) <f4 (3, 5)\n"
              "<f8 () 0.25\n"
              "True True\n");

    // And it comes back whole.
    SpatialCalibration again(dir.path());
    // No load is called here: the constructor found the archive in its folder.
    ASSERT_TRUE(again.is_calibrated());
    EXPECT_EQ(cv::norm(*again.map_x, x, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(*again.map_y, y, cv::NORM_INF), 0.0);
    EXPECT_EQ(again.grid_spacing_inches, 0.25);
}

TEST(SpatialCalibration, ReadsAnArchiveNumpyWrote) {
    TempDir dir;
    const fs::path file = dir.path() / "spatial_calibration.npz";
    run_python(dir, R"(
import sys
import numpy as np
r, c = np.mgrid[0:4, 0:6]
np.savez(sys.argv[1], map_x=(c * 2.5).astype(np.float32), map_y=(r + 0.125).astype(np.float32), grid_spacing=0.5)
)",
               file.string());
    // This folder holds no archive, so the tables seen below can only come from the explicit load.
    SpatialCalibration engine(dir.path() / "elsewhere");
    engine.calibration_file = file;
    std::string printed;
    ASSERT_TRUE(load_into(engine, &printed));
    EXPECT_EQ(printed, "Spatial calibration loaded: 0.5\" grid\n");
    EXPECT_TRUE(engine.is_calibrated());
    // numpy's shape is rows by columns, (4, 6), while cv::Size is width by height. At row 3,
    // column 5 the formulas give 5 * 2.5 = 12.5 and 3 + 0.125 = 3.125.
    ASSERT_EQ(engine.map_x->size(), cv::Size(6, 4));
    EXPECT_EQ(engine.map_x->at<float>(3, 5), 12.5f);
    EXPECT_EQ(engine.map_y->at<float>(3, 5), 3.125f);
    EXPECT_EQ(engine.grid_spacing_inches, 0.5);
}

// Tables measured on a perspective-corrected picture carry one more member,
// which numpy reads; tables measured before the warp keep the old layout.
TEST(SpatialCalibration, ThePictureSpaceOfTheTablesIsRecorded) {
    for (const bool after : {true, false}) {
        TempDir dir;
        SpatialCalibration engine(dir.path());
        auto [x, y] = telling_maps(3, 5);
        engine.map_x = x;
        engine.map_y = y;
        engine.measured_after_perspective = after;
        ASSERT_TRUE(engine.save_calibration());
        const std::string output = run_python(dir, R"(
import sys
import numpy as np
z = np.load(sys.argv[1])
print(z.files)
if 'measured_after_perspective' in z.files:
    flag = z['measured_after_perspective']
    print(flag.dtype.str, flag.shape, float(flag))
)",
                                              engine.calibration_file.string());
        // The extra member is written only when the flag is set. With false the archive has just
        // the three old members, and the load below must take its absence as false.
        EXPECT_EQ(output, after ? "['map_x', 'map_y', 'grid_spacing', "
                                  "'measured_after_perspective']\n<f8 () 1.0\n"
                                : "['map_x', 'map_y', 'grid_spacing']\n");
        std::string printed;
        SpatialCalibration again(dir.path() / "none");
        again.calibration_file = engine.calibration_file;
        ASSERT_TRUE(load_into(again, &printed)) << printed;
        EXPECT_EQ(again.measured_after_perspective, after);
        // Clearing must reset the flag as well, or tables measured later would inherit the picture
        // space of the old ones.
        again.clear_calibration();
        EXPECT_FALSE(again.measured_after_perspective);
    }
}

// Archives from elsewhere: the member is optional, and when present it must
// be a single 0 or 1.
TEST(SpatialCalibration, ThePictureSpaceMemberIsReadStrictly) {
    // The last two cases fail for shape and type, not for value: two ones are not a scalar, and a
    // 32-bit 1 is refused because the member must be a 64-bit float.
    const struct {
        const char* member;  // Python expression, or empty for no member
        bool loads;
        bool after;
    } cases[] = {{"", true, false},
                 {"np.float64(0)", true, false},
                 {"np.float64(1)", true, true},
                 {"np.float64(2)", false, false},
                 {"np.array([1.0, 1.0])", false, false},
                 {"np.float32(1)", false, false}};
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path file = dir.path() / "spatial_calibration.npz";
        // For "np.float64(1)" this adds ", measured_after_perspective=np.float64(1)" to the savez
        // call; an empty member leaves the call as it was.
        const std::string extra =
            *c.member ? std::string(", measured_after_perspective=") + c.member : "";
        run_python(dir,
                   "import sys\nimport numpy as np\n"
                   "m = np.zeros((2, 3), dtype=np.float32)\n"
                   "np.savez(sys.argv[1], map_x=m, map_y=m, grid_spacing=1.0" +
                       extra + ")\n",
                   file.string());
        SpatialCalibration engine(dir.path() / "none");
        engine.calibration_file = file;
        std::string printed;
        EXPECT_EQ(load_into(engine, &printed), c.loads) << c.member << ": " << printed;
        EXPECT_EQ(engine.is_calibrated(), c.loads) << c.member;
        EXPECT_EQ(engine.measured_after_perspective, c.after) << c.member;
        if (!c.loads) {
            // rfind with position 0 can match only at the very start, so this tests for the
            // prefix.
            EXPECT_EQ(printed.rfind("Error loading spatial calibration: ", 0), 0u) << printed;
        }
    }
}

TEST(SpatialCalibration, MalformedArchivesAreRefusedWithTheLoadError) {
    TempDir dir;
    const fs::path folder = dir.path() / "cases";
    fs::create_directories(folder);
    // The script fills the folder with numbered archives and prints one case name per line, in the
    // order of the numbers.
    std::istringstream names(run_python(
        dir,
        read_file(fs::path(ORVELLE_SOURCE_DIR) / "tests" / "calibration" / "malformed_archives.py"),
        folder.string()));
    int index = 0;
    // The index advances in the loop header, so the `continue` for the good case keeps names and
    // files in step: the first line belongs to 00.npz, the second to 01.npz.
    for (std::string name; std::getline(names, name); ++index) {
        char file[16];
        std::snprintf(file, sizeof file, "%02d.npz", index);
        SpatialCalibration engine(dir.path() / "none");
        engine.calibration_file = folder / file;
        std::string printed;
        const bool loaded = load_into(engine, &printed);
        // A sound archive among the cases shows that the others are refused for their defects and
        // not for the way they are built.
        if (name == "good") {
            EXPECT_TRUE(loaded) << printed;
            continue;
        }
        EXPECT_FALSE(loaded) << name;
        EXPECT_FALSE(engine.is_calibrated()) << name;
        // A refused archive must leave no table behind, even if the defect lies in a member read
        // after the first one.
        EXPECT_FALSE(engine.map_x) << name;
        EXPECT_EQ(printed.rfind("Error loading spatial calibration: ", 0), 0u)
            << name << ": " << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << name << ": " << printed;
    }
    // Without this, a script that printed nothing would let the loop pass without checking a
    // single archive.
    EXPECT_GT(index, 25);
}

TEST(SpatialCalibration, FullSizeArchiveHoldsTwoFloatTablesAndOneDouble) {
    TempDir dir;
    SpatialCalibration engine(dir.path());
    auto [x, y] = telling_maps(3000, 4000);
    engine.map_x = x;
    engine.map_y = y;
    ASSERT_TRUE(engine.save_calibration());
    const fs::path file = dir.path() / "spatial_calibration.npz";
    // Two tables of 3000 x 4000 four-byte floats take 96,000,000 bytes uncompressed; headers and
    // the spacing come on top.
    EXPECT_GT(fs::file_size(file), 2u * 3000 * 4000 * 4);
    const std::string output = run_python(dir, R"(
import sys
import numpy as np
z = np.load(sys.argv[1])
for name in ('map_x', 'map_y', 'grid_spacing'):
    print(name, z[name].dtype.str, z[name].shape)
print(z['map_x'][2999, 3999], z['map_y'][2999, 3999], float(z['grid_spacing']))
)",
                                          file.string());
    // The last entries are 3999 + 0.25 and 2999 * -1.5. The spacing was not set in this test, so
    // 1.0 is the engine's default.
    EXPECT_EQ(output,
              "map_x <f4 (3000, 4000)\n"
              "map_y <f4 (3000, 4000)\n"
              "grid_spacing <f8 ()\n"
              "3999.25 -4498.5 1.0\n");
    SpatialCalibration again(dir.path());
    EXPECT_TRUE(again.is_calibrated());
    EXPECT_EQ(again.map_x->size(), cv::Size(4000, 3000));
}

TEST(SpatialCalibration, CorrectionTakesTheMapsSizeAndBlackBorder) {
    TempDir dir;
    SpatialCalibration engine(dir.path());
    // Every output pixel looks 10 pixels to its right.
    cv::Mat x(40, 60, CV_32F), y(40, 60, CV_32F);
    for (int r = 0; r < 40; ++r) {
        for (int c = 0; c < 60; ++c) {
            x.at<float>(r, c) = static_cast<float>(c + 10);
            y.at<float>(r, c) = static_cast<float>(r);
        }
    }
    engine.map_x = x;
    engine.map_y = y;
    // The tables were put in by hand, without a save or load, so the calibrated state has to be
    // set by hand too.
    engine.is_calibrated_flag = true;
    cv::Mat picture(50, 80, CV_8UC3);
    cv::randu(picture, 0, 255);
    const cv::Mat result = engine.apply_correction(picture);
    // The output takes the size of the tables, 60 x 40, not that of the 80 x 50 picture. Its pixel
    // at row 5, column 3 comes from column 13.
    EXPECT_EQ(result.size(), cv::Size(60, 40));
    EXPECT_EQ(result.at<cv::Vec3b>(5, 3), picture.at<cv::Vec3b>(5, 13));
    // A smaller picture: what the tables point past is black.
    const cv::Mat small = picture(cv::Rect(0, 0, 30, 20)).clone();
    const cv::Mat cut = engine.apply_correction(small);
    EXPECT_EQ(cut.size(), cv::Size(60, 40));
    // The small picture is 30 wide and 20 high. Column 3 looks at column 13, which exists; column
    // 25 looks at column 35, past the right edge; row 30 lies below the bottom.
    EXPECT_EQ(cut.at<cv::Vec3b>(5, 3), small.at<cv::Vec3b>(5, 13));
    EXPECT_EQ(cut.at<cv::Vec3b>(5, 25), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(cut.at<cv::Vec3b>(30, 3), cv::Vec3b(0, 0, 0));
}

TEST(SpatialCalibration, ClearRemovesTheFile) {
    TempDir dir;
    SpatialCalibration engine(dir.path());
    auto [x, y] = telling_maps(4, 4);
    engine.map_x = x;
    engine.map_y = y;
    ASSERT_TRUE(engine.save_calibration());
    engine.clear_calibration();
    EXPECT_FALSE(fs::exists(dir.path() / "spatial_calibration.npz"));
    EXPECT_FALSE(engine.is_calibrated());
    EXPECT_FALSE(engine.map_x || engine.map_y);
    engine.clear_calibration();  // nothing left to clear
    // A new engine on the same folder would load any archive that was left.
    EXPECT_FALSE(SpatialCalibration(dir.path()).is_calibrated());
}

TEST(SpatialCalibration, FailedSaveReportsAndKeepsTheState) {
    TempDir dir;
    // A regular file stands where the engine's folder should be, so nothing can be created beneath
    // it.
    std::ofstream(dir.path() / "blocker") << "a file where the folder should be";
    SpatialCalibration engine(dir.path() / "blocker");
    auto [x, y] = telling_maps(4, 4);
    engine.map_x = x;
    engine.map_y = y;
    std::string printed;
    // Starts as true so that only the result of the save can make the check below pass.
    bool saved = true;
    {
        StdoutCapture out;
        saved = engine.save_calibration();
        printed = out.take();
    }
    EXPECT_FALSE(saved);
    EXPECT_FALSE(engine.is_calibrated());
    EXPECT_EQ(printed.rfind("Error saving spatial calibration: ", 0), 0u) << printed;
}

TEST(SpatialCalibration, SavingReplacesTheOldFileWhole) {
    TempDir dir;
    SpatialCalibration engine(dir.path());
    // The larger tables go first: if the second save wrote over the file in place, the tail of the
    // old one would remain behind the new data.
    auto [x, y] = telling_maps(30, 40);
    engine.map_x = x;
    engine.map_y = y;
    ASSERT_TRUE(engine.save_calibration());
    auto [sx, sy] = telling_maps(3, 4);
    engine.map_x = sx;
    engine.map_y = sy;
    ASSERT_TRUE(engine.save_calibration());
    SpatialCalibration again(dir.path());
    EXPECT_EQ(again.map_x->size(), cv::Size(4, 3));
    // No temporary file is left beside it; the lock file stays, empty.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"spatial_calibration.npz", kConfigLockName}));
}

TEST(GridSheet, OnePageOfLinesEverySpacingWithCornerDots) {
    TempDir dir;
    SpatialCalibration engine(dir.path());
    const fs::path pdf = dir.path() / "grid.pdf";
    ASSERT_TRUE(engine.generate_grid_pdf(pdf, 8.5, 11.0));

    std::string info, fonts;
    ASSERT_EQ(run_command("pdfinfo " + pdf.string(), &info), 0);
    // Picks the value out of a pdfinfo line such as "Pages:   1": it skips the blanks after the
    // colon and stops at the line's end. A missing name gives an empty string, which fails the
    // comparison.
    const auto field = [&info](const std::string& name) {
        const std::size_t at = info.find(name + ":");
        if (at == std::string::npos) return std::string();
        const std::size_t start = info.find_first_not_of(' ', at + name.size() + 1);
        return info.substr(start, info.find('\n', start) - start);
    };
    EXPECT_EQ(field("Pages"), "1");
    // 8.5 x 11 inches at 72 points per inch.
    EXPECT_EQ(field("Page size"), "612 x 792 pts (letter)");
    ASSERT_EQ(run_command("pdffonts " + pdf.string(), &fonts), 0);
    // pdffonts prints a two-line heading even when it lists nothing, so two lines mean that the
    // sheet uses no fonts.
    EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '\n'), 2) << fonts;  // the table head only

    // At 72 dots per inch one pixel is one point, so the positions below are PDF points. With
    // -singlefile the output is named page.png, without a page number.
    ASSERT_EQ(run_command("pdftoppm -r 72 -gray -png -singlefile " + pdf.string() + " " +
                          (dir.path() / "page").string()),
              0);
    const cv::Mat page = cv::imread((dir.path() / "page.png").string(), cv::IMREAD_GRAYSCALE);
    ASSERT_EQ(page.size(), cv::Size(612, 792));
    // A line every 72 points; blank paper half way between.
    const auto dark_share = [&](int column) {
        return cv::countNonZero(page.col(column).rowRange(40, 750) < 128) / 710.0;
    };
    // Runs over 72 to 504. At 576 the half-way column would be 612, one past the last.
    for (int column = 72; column + 36 < 612; column += 72) {
        // A line centred on x = 72 lies on the border of pixel columns 71 and 72, so either may
        // hold the darker half.
        EXPECT_GT(std::max(dark_share(column - 1), dark_share(column)), 0.9) << column;
        EXPECT_LT(dark_share(column + 36), 0.1) << column;
    }
    // The corner dots: a quarter circle of 0.2 inch radius.
    EXPECT_LT(page.at<uchar>(786, 6), 128);
    EXPECT_LT(page.at<uchar>(6, 606), 128);
    EXPECT_GT(page.at<uchar>(20, 30), 128);
}

TEST(GridSheet, RefusesSizesAndSpacingsThatAreNotPositive) {
    TempDir dir;
    SpatialCalibration engine(dir.path());
    const fs::path pdf = dir.path() / "grid.pdf";
    // NaN needs its own case because every ordering comparison with it is false, so a plain "<= 0"
    // check would let it through. 1e-9 is positive but would ask for billions of lines across the
    // page.
    for (const double spacing : {0.0, -1.0, std::nan(""), 1e-9}) {
        EXPECT_THROW(engine.generate_grid_pdf(pdf, 8.5, 11.0, spacing), std::invalid_argument)
            << spacing;
    }
    EXPECT_THROW(engine.generate_grid_pdf(pdf, 0.0, 11.0), std::invalid_argument);
    // The refusal must come before the file is created.
    EXPECT_FALSE(fs::exists(pdf));
}

}  // namespace
}  // namespace orvelle::testing
