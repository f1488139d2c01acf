// Every drawing style keeps the same limits: no drawing of nothing, and no
// drawing or set of files larger than a CAD program can take.
#include <gtest/gtest.h>

#include "export/drawing_export.h"
#include "fakes/temp_home.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;

// Corners go once around without repeating the first. Coordinates are pixels: at the fixture's
// scale of 100 per inch, a side of 300 is 3 inches.
SubpixelContour square(double x, double y, double side) {
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

class DrawingLimits : public ::testing::Test {
  protected:
    TempDir folder;
    ImageProcessor processor;
    void SetUp() override { processor.set_scale(100.0); }
    // Counts whatever lies directly in the folder, so a file left half written by a refused export
    // counts too.
    std::size_t files() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()));
    }
};

TEST_F(DrawingLimits, OnePartPerFileIsRefusedBeyondTheFileLimitBeforeWriting) {
    SubpixelContourList contours;
    // The `<=` makes one contour more than the limit. Squares of 12 stand 20 apart, 40 to a row,
    // so none touch: i = 41 lands at (20, 20).
    for (std::size_t i = 0; i <= kMaxDrawingFiles; ++i)
        contours.push_back(square(20.0 * static_cast<double>(i % 40), 20.0 * (i / 40), 12));
    DrawingOptions options;
    options.per_part = true;
    for (const DrawingStyle style : {DrawingStyle::outlines, DrawingStyle::svg}) {
        try {
            export_outline_drawing(processor, contours, (folder.path() / "parts.dxf").string(),
                                   options, style);
            // Records the failure without leaving the loop, so the second style is still tried.
            ADD_FAILURE() << "no refusal";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("at most 1000"), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(files(), 0u);
    }
    // At the limit they are written.
    contours.pop_back();
    // After the pop the list holds exactly kMaxDrawingFiles contours, which pins the limit as
    // inclusive.
    const OutlineStatistics written = export_outline_drawing(
        processor, contours, (folder.path() / "parts.svg").string(), options, DrawingStyle::svg);
    EXPECT_EQ(written.files.size(), kMaxDrawingFiles);
}

TEST_F(DrawingLimits, AToleranceBelowTheMinimumAndDrawingsOfNothingAreRefused) {
    DrawingOptions options;
    options.outline_tolerance = kMinOutlineTolerance / 10;
    const SubpixelContourList plate{square(10, 10, 300)};
    EXPECT_THROW(export_outline_drawing(processor, plate, (folder.path() / "a.dxf").string(),
                                        options, DrawingStyle::outlines),
                 std::invalid_argument);
    // Every edge of the 3 inch square is shorter than the shortest line.
    options = DrawingOptions{};
    // The fresh options matter: a std::invalid_argument from the tolerance left over above is no
    // std::runtime_error and would escape the catch below.
    options.min_line = 5.0;
    try {
        export_drawing(processor, plate, (folder.path() / "b.dxf").string(), options);
        ADD_FAILURE() << "no refusal";
    } catch (const std::runtime_error& error) {
        // Compares the whole message, so a std::runtime_error raised for another reason does not
        // pass.
        EXPECT_EQ(std::string(error.what()), kEmptyDrawingText);
    }
    EXPECT_EQ(files(), 0u);
}

}  // namespace
}  // namespace orvelle::testing
