// Rendered photos of a plate cut well or with one known defect, placed
// anywhere, at any angle, either side up, against the plate's drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "inspection_fixture.h"

namespace orvelle::testing {
namespace {

using Kind = FeatureResult::Kind;

// Two placements each side up, centred near the middle of the 8 x 6 board that traced_plate uses.
// The plate's half diagonal is about 2.36 inches, so at (4, 3) it stays inside the picture at any
// angle.
const Placement kPlacements[] = {
    {0, {4, 3}, false},
    {37, {3.9, 3.1}, false},
    {-121, {4.1, 2.9}, true},
    {200, {4, 3}, true},
};

// One line for each feature, for failure messages; gtest evaluates what is streamed into an
// expectation only when that expectation fails.
std::string describe(const PartInspection& inspection) {
    std::string text = inspection.verdict_name() + " " + inspection.mismatch + "\n";
    for (const FeatureResult& f : inspection.features) {
        text += f.name + " " + verdict_text(f.verdict) + " dev " + std::to_string(f.deviation) +
                " size " + std::to_string(f.size_deviation) + " pos " +
                std::to_string(f.position_deviation) + " n " + std::to_string(f.points) + "\n";
    }
    return text;
}

// The limits here are tighter than the verdict needs: a deviation under 0.003 plus an uncertainty
// under 0.002 stays within the 0.005 tolerance, so a pass is not a near thing.
TEST(PartInspection, GoodPartPassesWhereverItLies) {
    const ReferenceDrawing drawing = nominal_drawing();
    for (const Placement& placement : kPlacements) {
        SCOPED_TRACE(::testing::Message() << "angle " << placement.angle_degrees << " face down "
                                          << placement.face_down);
        const PartInspection inspection =
            inspect_photo(drawing, cut_plate(Defect::none), placement, {0.005, 0.005});
        EXPECT_TRUE(inspection.matches) << inspection.mismatch;
        // The fit has to find out by itself that the part lies face down; the placement is not
        // handed to it.
        EXPECT_EQ(inspection.pose.mirrored, placement.face_down);
        EXPECT_EQ(inspection.verdict, Verdict::pass) << describe(inspection);
        for (const FeatureResult& feature : inspection.features) {
            EXPECT_LT(std::abs(feature.deviation), 0.003) << feature.name;
            // A small deviation proves something only if points were measured on the feature.
            EXPECT_GT(feature.points, 0) << feature.name;
        }
        EXPECT_GT(inspection.uncertainty, 0.0);
        EXPECT_LT(inspection.uncertainty, 0.002);
    }
}

struct DefectCase {
    Defect defect;
    Kind kind;
    cv::Point2d nominal;  // the defective feature's centre or middle
    double truth;         // its deviation
    // Points to the member of FeatureResult that should show this defect, so one loop can check
    // size, position or edge deviation through bad.*c.figure.
    double FeatureResult::*figure;
};

// Deviations are signed: missing material is negative, as for the edge moved in, and extra
// material is positive, as for the chamfer left uncut. For the latter, the corner (4, 0) is about
// 0.106 inches from the chamfer's middle at (3.925, 0.075).
const DefectCase kDefects[] = {
    {Defect::hole_oversize, Kind::hole, {1.0, 1.25}, kDefectSize, &FeatureResult::size_deviation},
    {Defect::hole_moved, Kind::hole, {2.6, 1.4}, kDefectSize, &FeatureResult::position_deviation},
    {Defect::edge_short, Kind::edge, {0, 1.25}, -kDefectSize, &FeatureResult::deviation},
    // The square corner stands 0.15 / sqrt(2) beyond the chamfer.
    {Defect::chamfer_missing,
     Kind::edge,
     {3.925, 0.075},
     0.15 / std::sqrt(2.0),
     &FeatureResult::deviation},
};

TEST(PartInspection, EachDefectFailsOnItsFeatureAlone) {
    const ReferenceDrawing drawing = nominal_drawing();
    for (const DefectCase& c : kDefects) {
        // One placement face up and one face down, both at odd angles.
        for (const Placement& placement : {kPlacements[1], kPlacements[2]}) {
            SCOPED_TRACE(::testing::Message() << "defect " << static_cast<int>(c.defect)
                                              << " angle " << placement.angle_degrees);
            const PartInspection inspection =
                inspect_photo(drawing, cut_plate(c.defect), placement, {0.005, 0.005});
            // Stops here on a mismatch, since the feature checks below mean something only for a
            // part that fits the drawing.
            ASSERT_TRUE(inspection.matches) << inspection.mismatch;
            EXPECT_EQ(inspection.verdict, Verdict::fail);
            const FeatureResult& bad = feature_near(inspection, c.kind, c.nominal);
            EXPECT_EQ(bad.verdict, Verdict::fail) << describe(inspection);
            // For the 0.012 defects this accepts a size of 0.010 to 0.014, all well beyond the
            // 0.005 tolerance.
            EXPECT_NEAR(bad.*c.figure, c.truth, 0.002) << describe(inspection);
            for (const FeatureResult& feature : inspection.features) {
                // bad refers into this same vector, so comparing addresses singles it out. Profile
                // results are left out of the check; other features may be marginal but must not
                // fail.
                if (&feature == &bad || feature.kind == Kind::profile) continue;
                EXPECT_NE(feature.verdict, Verdict::fail) << feature.name << describe(inspection);
            }
        }
    }
}

TEST(PartInspection, PartWithoutAHoleDoesNotMatch) {
    CutPlate plate = cut_plate(Defect::none);
    plate.loops.pop_back();  // the large hole was never cut
    // The mismatch shows in verdict_name and in the mismatch text, of which only the word
    // "missing" is pinned, so the rest of the wording may change.
    const PartInspection inspection =
        inspect_photo(nominal_drawing(), plate, kPlacements[1], {0.005, 0.005});
    EXPECT_FALSE(inspection.matches);
    EXPECT_EQ(inspection.verdict_name(), "does not match");
    EXPECT_NE(inspection.mismatch.find("missing"), std::string::npos) << inspection.mismatch;
}

TEST(PartInspection, AnotherPartDoesNotMatch) {
    // A plate with both holes where the drawing has none.
    CutPlate plate = cut_plate(Defect::none);
    // The first loop is the outline, so this drawing has no holes and both of the plate's holes
    // are surplus. It is the reverse of the test above, where the part lacks a hole.
    std::vector<DrawingPiece> pieces = plate.loops.front();
    const ReferenceDrawing blank = assemble_reference(pieces, LengthUnit::inches);
    const PartInspection inspection = inspect_photo(blank, plate, kPlacements[0], {0.005, 0.005});
    EXPECT_FALSE(inspection.matches);
    EXPECT_NE(inspection.mismatch.find("opening the drawing does not"), std::string::npos)
        << inspection.mismatch;
}

TEST(PartInspection, WithinToleranceByLessThanTheUncertaintyIsMarginal) {
    const ReferenceDrawing drawing = nominal_drawing();
    const double lens_error = 0.002;
    struct Case {
        double hole_tolerance;
        Verdict expected;
    };
    // The hole is 0.012 oversize. A tolerance of 0.010 is exceeded, so it fails even though the
    // excess is less than the uncertainty. At 0.0135 only 0.0015 is left, less than the
    // uncertainty of at least 0.004, so it is marginal. At 0.025 there is 0.013 to spare and it
    // passes.
    for (const Case& c : {Case{0.010, Verdict::fail}, Case{0.0135, Verdict::marginal},
                          Case{0.025, Verdict::pass}}) {
        const PartInspection inspection =
            inspect_photo(drawing, cut_plate(Defect::hole_oversize), kPlacements[1],
                          {0.005, c.hole_tolerance}, FitKind::best, 160, lens_error);
        // The lens error counts at least twice in the uncertainty: 0.002 gives 0.004 or more.
        EXPECT_GE(inspection.uncertainty, 2 * lens_error);
        const FeatureResult& hole = feature_near(inspection, Kind::hole, {1.0, 1.25});
        EXPECT_EQ(hole.verdict, c.expected) << c.hole_tolerance << describe(inspection);
    }
}

TEST(PartInspection, ToleranceFitPassesAGoodPart) {
    // The hole tolerance is 0.003 here, tighter than in the other tests, and the part lies face
    // down.
    const PartInspection inspection =
        inspect_photo(nominal_drawing(), cut_plate(Defect::none), kPlacements[2], {0.005, 0.003},
                      FitKind::tolerance);
    EXPECT_EQ(inspection.verdict, Verdict::pass) << describe(inspection);
    EXPECT_TRUE(inspection.pose.mirrored);
}

// Over many placements, sides, densities and defect sizes, the verdicts and
// figures hold against the truth the photos were rendered from.
TEST(PartInspection, VerdictsHoldAcrossRandomPlatesAndPlacements) {
    const ReferenceDrawing drawing = nominal_drawing();
    // The fixed seed repeats the same cases on each run with a given standard library. A draw
    // added or moved changes the cases that follow it.
    std::mt19937 random(40);
    // The smallest defect, 0.010, is twice the tolerance, so it must fail even when measured 0.002
    // short. A jitter of 0.3 still leaves about 0.34 inches between the plate's farthest corner
    // and the board's edge.
    std::uniform_real_distribution<double> angle(-180, 180), jitter(-0.3, 0.3), size(0.010, 0.020);
    const double densities[] = {120, 160, 200};
    int cases = 0;
    for (int round = 0; round < 3; ++round) {
        for (const DefectCase& c : kDefects) {
            // Braces evaluate their items from left to right, which fixes the order of the draws;
            // arguments of a function call would not.
            const Placement placement{
                angle(random), {4 + jitter(random), 3 + jitter(random)}, random() % 2 == 0};
            const double ppi = densities[random() % 3];
            const double defect = size(random);
            // The missing chamfer has the same deviation whatever the size drawn. The others take
            // the drawn size with the table's sign: 0.015 gives -0.015 for the short edge and
            // 0.015 for the holes.
            const double truth = c.defect == Defect::chamfer_missing ? c.truth
                                 : c.truth < 0                       ? -defect
                                                                     : defect;
            SCOPED_TRACE(::testing::Message()
                         << "defect " << static_cast<int>(c.defect) << " size " << defect
                         << " angle " << placement.angle_degrees << " face down "
                         << placement.face_down << " ppi " << ppi);
            const PartInspection inspection =
                inspect_photo(drawing, cut_plate(c.defect, defect), placement, {0.005, 0.005},
                              FitKind::best, ppi);
            ASSERT_TRUE(inspection.matches) << inspection.mismatch;
            EXPECT_EQ(inspection.pose.mirrored, placement.face_down);
            const FeatureResult& bad = feature_near(inspection, c.kind, c.nominal);
            EXPECT_EQ(bad.verdict, Verdict::fail) << describe(inspection);
            EXPECT_NEAR(bad.*c.figure, truth, 0.002) << describe(inspection);
            for (const FeatureResult& feature : inspection.features) {
                if (&feature == &bad || feature.kind == Kind::profile) continue;
                EXPECT_NE(feature.verdict, Verdict::fail) << feature.name << describe(inspection);
            }
            // A good plate in the same place passes, every feature within 0.003 in.
            const PartInspection good = inspect_photo(drawing, cut_plate(Defect::none), placement,
                                                      {0.005, 0.005}, FitKind::best, ppi);
            // The same placement and density without the defect, so a failure above cannot be put
            // down to where the plate lay.
            EXPECT_EQ(good.verdict, Verdict::pass) << describe(good);
            for (const FeatureResult& feature : good.features)
                EXPECT_LT(std::abs(feature.deviation), 0.003) << feature.name;
            ++cases;
        }
    }
    // Three rounds of four defects; a new row in kDefects changes this count.
    EXPECT_EQ(cases, 12);
}

// Laid on named datums, the part's other features show where they lie from
// those: the large hole (hole 1) cut 0.012 in to the right.
TEST(PartInspection, DatumFitLaysThePartOnTheNamedFeatures) {
    const ReferenceDrawing drawing = nominal_drawing();
    const CutPlate plate = cut_plate(Defect::hole_moved);
    // inspect_photo takes no datums, so this traces the plate and calls inspect_part itself.
    const auto inspect = [&](std::vector<std::string> datums) {
        const TracedContours part = traced_plate(plate, kPlacements[2]);
        return inspect_part(drawing, part, {0.005, 0.005}, FitKind::best, std::nullopt, datums);
    };
    // On the bottom edge and the small hole: the large one is off by it all.
    const PartInspection edge_and_hole = inspect({"edge 1", "Hole 2"});
    EXPECT_NEAR(feature_near(edge_and_hole, Kind::hole, {2.6, 1.4}).position_deviation, kDefectSize,
                0.002);
    // Neither datum was moved by the defect, so the left edge stays where the drawing has it.
    EXPECT_NEAR(feature_near(edge_and_hole, Kind::edge, {0, 1.25}).deviation, 0.0, 0.002);
    // On both holes: the part sits 0.012 in to the left of its drawing (the
    // holes' line runs nearly along X), its left edge out, its right edge in.
    const PartInspection holes = inspect({"hole 1", "hole 2"});
    // The first hole named takes up no error at all. Had the two holes shared it, the edges below
    // would be off by about 0.006, outside the accepted 0.010 to 0.014.
    EXPECT_NEAR(feature_near(holes, Kind::hole, {2.6, 1.4}).position_deviation, 0.0, 0.002);
    EXPECT_NEAR(feature_near(holes, Kind::edge, {0, 1.25}).offset, kDefectSize, 0.002);
    // The right edge's middle is really at y = 1.175; feature_near needs only a point closer to it
    // than to another edge.
    EXPECT_NEAR(feature_near(holes, Kind::edge, {4, 1.2}).offset, -kDefectSize, 0.002);
    EXPECT_EQ(holes.datums.size(), 2u);
    // The drawing has two holes, so an unknown name must be refused, not ignored.
    EXPECT_THROW(inspect({"hole 7"}), std::invalid_argument);
}

}  // namespace
}  // namespace orvelle::testing
