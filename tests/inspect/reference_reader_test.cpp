// Drawings as a CAD program writes them (ezdxf), read back as the plate.
#include <gtest/gtest.h>

#include <cmath>

#include "fakes/temp_home.h"
#include "inspection_fixture.h"
#include "reference_files.h"

namespace orvelle::testing {
namespace {

// The plate: 4 x 2.5 less the chamfer's triangle and the fillet's corner.
const double kOutlineArea = 4.0 * 2.5 - 0.15 * 0.15 / 2 - 0.3 * 0.3 * (1 - CV_PI / 4);
// Areas from the radii, half of the 0.5 and 0.75 inch diameters.
const double kSmallHoleArea = CV_PI * 0.25 * 0.25;
const double kLargeHoleArea = CV_PI * 0.375 * 0.375;

struct Variant {
    const char* name;
    LengthUnit unit;
    // False for the variant whose holes come back as curves; their areas and centres must still
    // agree.
    bool circles;           // the holes come back as circles (not curves)
    const char* note_part;  // a note the reader must give, or null
};

// Each row draws the same plate another way. Where the file does not say its unit, the reader is
// expected to take inches and say so in a note.
const Variant kVariants[] = {
    {"lines_arcs", LengthUnit::inches, true, "could not be closed"},
    {"polyline_mm", LengthUnit::millimetres, true, nullptr},
    {"block", LengthUnit::inches, true, nullptr},
    {"curves", LengthUnit::inches, false, nullptr},
    {"no_units", LengthUnit::inches, true, "does not say its unit"},
    {"r12", LengthUnit::inches, true, "does not say its unit"},
};

TEST(ReferenceReader, ReadsThePlateHoweverItIsDrawn) {
    if (!have_ezdxf()) GTEST_SKIP() << "ezdxf is not installed";
    TempHome home;
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        // Lengths come back in inches whatever the file's unit: the millimetre variant is held to
        // the same areas as the rest, while drawing.unit still tells what the file used.
        const ReferenceDrawing drawing = read_reference(write_reference(home.path(), v.name));
        EXPECT_EQ(drawing.unit, v.unit);

        // The checks below index three loops, so a wrong count has to stop the test here.
        ASSERT_EQ(drawing.loops.size(), 3u);
        // The outline's area does not have the holes taken off: 10 - 0.01125 - 0.0193 is about
        // 9.969. The holes follow with the larger one first, the reverse of the order in
        // cut_plate.
        EXPECT_NEAR(drawing.loops[0].area, kOutlineArea, 1e-4);
        // Bottom, chamfer, right, fillet, top and left: six pieces even when the file draws them
        // as a polyline or curves.
        EXPECT_EQ(drawing.loops[0].pieces.size(), 6u);
        EXPECT_NEAR(drawing.loops[1].area, kLargeHoleArea, 1e-4);
        EXPECT_NEAR(drawing.loops[2].area, kSmallHoleArea, 1e-4);
        EXPECT_EQ(drawing.loops[1].circle(), v.circles);
        EXPECT_EQ(drawing.loops[2].circle(), v.circles);
        // The holes keep their distance whatever the drawing's place and turn.
        const auto centre = [](const ReferenceLoop& loop) {
            // The mean of the polygon's corners, which is the centre when they are spread evenly
            // round the circle.
            cv::Point2d sum(0, 0);
            for (const cv::Point2d& p : loop.polygon) sum += p;
            return sum * (1.0 / loop.polygon.size());
        };
        // The holes are 2.6 - 1.0 = 1.6 apart in X and 1.4 - 1.25 = 0.15 in Y, about 1.607 in all.
        EXPECT_NEAR(cv::norm(centre(drawing.loops[1]) - centre(drawing.loops[2])),
                    std::hypot(1.6, 0.15), 1e-4);
        // Null means that no note is demanded, not that there must be none.
        if (v.note_part) {
            bool noted = false;
            for (const std::string& note : drawing.notes)
                noted = noted || note.find(v.note_part) != std::string::npos;
            EXPECT_TRUE(noted) << v.note_part;
        }
    }
}

TEST(ReferenceReader, DimensionsTextHatchAndCentreLinesAreLeftOut) {
    if (!have_ezdxf()) GTEST_SKIP() << "ezdxf is not installed";
    TempHome home;
    const ReferenceDrawing drawing = read_reference(write_reference(home.path(), "lines_arcs"));
    // Only the stray line is open; the centre line is left out before that.
    int open = 0;
    bool centre_noted = false;
    for (const std::string& note : drawing.notes) {
        open += note.find("could not be closed") != std::string::npos ? 1 : 0;
        centre_noted = centre_noted || note.find("centre-line") != std::string::npos;
    }
    // Exactly one: a centre line that slipped through would be open too and raise the count.
    EXPECT_EQ(open, 1);
    EXPECT_TRUE(centre_noted);
}

TEST(ReferenceReader, OpenOutlinesAloneAreRefused) {
    // The only break is from (1, 1) to (1, 1.01). That gap of 0.01 is too wide to bridge, and with
    // no closed loop left the drawing is refused.
    const std::vector<DrawingPiece> open = {DrawingPiece::line({0, 0}, {1, 0}),
                                            DrawingPiece::line({1, 0}, {1, 1}),
                                            DrawingPiece::line({1, 1.01}, {0, 0})};
    EXPECT_THROW(assemble_reference(open, LengthUnit::inches), std::runtime_error);
    // Within the gap tolerance the same corners close.
    const std::vector<DrawingPiece> near = {DrawingPiece::line({0, 0}, {1, 0}),
                                            DrawingPiece::line({1, 0.0004}, {1, 1}),
                                            DrawingPiece::line({0, 0.0003}, {1, 1})};
    // The gaps are now 0.0004 and 0.0003. The last line also runs the opposite way round, from the
    // first corner to the third, so pieces must be joined by either end.
    const ReferenceDrawing drawing = assemble_reference(near, LengthUnit::inches);
    ASSERT_EQ(drawing.loops.size(), 1u);
    // Half of a 1 x 1 square; the small gaps shift the area by far less than the 0.001 allowed.
    EXPECT_NEAR(drawing.loops[0].area, 0.5, 1e-3);
}

// The drawing as CAD wrote it, at another origin and angle, against photos.
TEST(ReferenceReader, WrittenDrawingsInspectRenderedPlates) {
    if (!have_ezdxf()) GTEST_SKIP() << "ezdxf is not installed";
    TempHome home;
    struct Case {
        const char* variant;
        Defect defect;
        Placement placement;
    };
    // The angles are those of the part on the board. The drawing has its own origin and turn, so
    // the test checks the side found but not the pose's angle.
    const Case cases[] = {
        {"polyline_mm", Defect::none, {-63, {4, 3}, true}},
        {"block", Defect::hole_oversize, {140, {4, 3}, false}},
        {"curves", Defect::none, {15, {4, 3}, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        const ReferenceDrawing drawing = read_reference(write_reference(home.path(), c.variant));
        const PartInspection inspection =
            inspect_photo(drawing, cut_plate(c.defect), c.placement, {0.005, 0.005});
        ASSERT_TRUE(inspection.matches) << inspection.mismatch;
        EXPECT_EQ(inspection.pose.mirrored, c.placement.face_down);
        if (c.defect == Defect::none) {
            EXPECT_EQ(inspection.verdict, Verdict::pass);
            for (const FeatureResult& feature : inspection.features)
                EXPECT_LT(std::abs(feature.deviation), 0.003) << feature.name;
            // What follows is only for the oversize hole, the one defect in the table; another
            // kind of defect would need checks of its own.
            continue;
        }
        EXPECT_EQ(inspection.verdict, Verdict::fail);
        for (const FeatureResult& feature : inspection.features) {
            if (feature.kind != FeatureResult::Kind::hole) continue;
            // The hole is known by its nominal diameter, because its place in this drawing is not
            // the (1, 1.25) of cut_plate.
            const bool small = std::abs(feature.nominal_size - 0.5) < 1e-6;
            // Checks both ways: the small hole must fail and the 0.75 inch hole must not.
            EXPECT_EQ(feature.verdict == Verdict::fail, small) << feature.name;
            if (small) {
                EXPECT_NEAR(feature.size_deviation, kDefectSize, 0.002);
            }
        }
    }
}

}  // namespace
}  // namespace orvelle::testing
