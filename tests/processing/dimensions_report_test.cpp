/*
 * Checks the JSON and the text lines made from measured part dimensions, in inches and in
 * millimetres. Contours are drawn at known inch sizes, placed in pixels and measured by
 * measure_parts; the result goes to dimensions_to_json or dimensions_text, so the expected figures
 * can be worked out by hand. Four of the tests share one drawing, a plate beside a washer. The
 * millimetre JSON is checked against the inch JSON by walking both trees together.
 */
#include "processing/dimensions_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "processing/board_photo.h"

namespace orvelle::testing {
namespace {

// ordered_json iterates in insertion order, so comparing this list checks the order of the keys as
// well as their names.
std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// The drawn plate and, to its right, a washer: two parts.
MeasuredDimensions plate_and_washer() {
    // The scales differ, 100 pixels per inch across and 125 down, so swapping them would change
    // the figures. measure_parts must get the same pair, or the round holes would measure as
    // ovals.
    const Placement placement{{100, 400}, 0, 100, 125};
    SubpixelContourList contours = DrawnPlate::in_pixels(placement);
    // The washer is centred at x = 6 and is 2 in across, so it spans 5 to 7 and clears the 4 in
    // plate. The plate supplies contours 0 to 2, which makes these two contours 3 and 4.
    contours.push_back(placement.to_pixels(inch_circle({6, 1}, 2.0)));
    contours.push_back(placement.to_pixels(inch_circle({6, 1}, 1.25)));
    return measure_parts(contours, {100, 125});
}

TEST(DimensionsReportTest, JsonHoldsEveryFigureUnderStableNames) {
    const nlohmann::ordered_json json = dimensions_to_json(plate_and_washer());

    EXPECT_EQ(keys_of(json),
              (std::vector<std::string>{"units", "origin", "scale", "parts", "fine_openings"}));
    EXPECT_TRUE(json["fine_openings"].empty());
    EXPECT_EQ(json["units"], "in");
    EXPECT_EQ(json["origin"], "outline_bounding_box_lower_left");
    EXPECT_EQ(json["scale"]["x_pixels_per_inch"], 100.0);
    EXPECT_EQ(json["scale"]["y_pixels_per_inch"], 125.0);
    ASSERT_EQ(json["parts"].size(), 2u);

    const auto& plate = json["parts"][0];
    EXPECT_EQ(keys_of(plate),
              (std::vector<std::string>{"part", "outline", "net_area", "holes", "touches_border"}));
    EXPECT_EQ(plate["touches_border"], false);
    EXPECT_EQ(plate["part"], 1);
    EXPECT_EQ(keys_of(plate["outline"]),
              (std::vector<std::string>{"contour", "width", "height", "area", "circle"}));
    EXPECT_EQ(plate["outline"]["contour"], 0);
    EXPECT_NEAR(plate["outline"]["width"].get<double>(), 4.0, 1e-9);
    EXPECT_NEAR(plate["outline"]["height"].get<double>(), 2.0, 1e-9);
    EXPECT_NEAR(plate["outline"]["area"].get<double>(), 8.0, 1e-9);
    EXPECT_TRUE(plate["outline"]["circle"].is_null());
    EXPECT_NEAR(plate["net_area"].get<double>(), DrawnPlate::net_area(), 1e-3);

    ASSERT_EQ(plate["holes"].size(), 2u);
    const auto& hole = plate["holes"][0];
    EXPECT_EQ(keys_of(hole),
              (std::vector<std::string>{"hole", "contour", "width", "height", "area", "circle",
                                        "centre", "distance_from_corner"}));
    // Holes and parts are numbered from 1, while contour is an index from 0 into the contours that
    // were measured.
    EXPECT_EQ(hole["hole"], 1);
    EXPECT_EQ(hole["contour"], 1);
    EXPECT_NEAR(hole["circle"]["diameter"].get<double>(), 1.0, 1e-4);
    EXPECT_NEAR(hole["circle"]["centre"]["x"].get<double>(), 1.0, 1e-6);
    EXPECT_NEAR(hole["circle"]["centre"]["y"].get<double>(), 1.0, 1e-6);
    EXPECT_NEAR(hole["centre"]["y"].get<double>(), 1.0, 1e-6);
    EXPECT_NEAR(hole["distance_from_corner"].get<double>(), std::sqrt(2.0), 1e-6);
    const auto& slot = plate["holes"][1];
    EXPECT_EQ(slot["hole"], 2);
    EXPECT_TRUE(slot["circle"].is_null());
    // The slot's round ends are its closed outline's fitted arcs.
    EXPECT_NEAR(slot["centre"]["x"].get<double>(), 2.75, 5e-4);
    EXPECT_NEAR(slot["width"].get<double>(), 1.5, 5e-4);

    const auto& washer = json["parts"][1];
    EXPECT_EQ(washer["part"], 2);
    EXPECT_EQ(washer["outline"]["contour"], 3);
    EXPECT_NEAR(washer["outline"]["circle"]["diameter"].get<double>(), 2.0, 1e-4);
    // Hole positions are taken from the lower left corner of the hole's own part. The washer's box
    // starts at (5, 0) and its hole is centred at (6, 1), so the offset is (1, 1) and the distance
    // the square root of 2, as for the plate's first hole.
    EXPECT_NEAR(washer["holes"][0]["distance_from_corner"].get<double>(), std::sqrt(2.0), 1e-6);

    // What the command line prints reads back as the same document.
    EXPECT_EQ(nlohmann::ordered_json::parse(json.dump(4)), json);
}

// An opening too narrow to draw is in the figures of every front end, in
// the unit asked for, after the parts.
TEST(DimensionsReportTest, OpeningsTooNarrowToDrawAreReported) {
    MeasuredDimensions dimensions = plate_and_washer();
    // This entry is part 2 at (0.5, 0.25), 0.03 in wide, needing 200 px/inch and not drawn. In
    // millimetres that becomes 0.5 x 25.4 = 12.7, 6.35 and 0.762, while the px/inch figure is not
    // converted.
    dimensions.fine_openings.push_back({2, 0.5, 0.25, 0.03, 200.0, false});
    dimensions.fine_openings.push_back({1, 1.5, 1.0, 0.05, 120.0, true});
    const nlohmann::ordered_json json = dimensions_to_json(dimensions, LengthUnit::millimetres);
    ASSERT_EQ(json["fine_openings"].size(), 2u);
    const auto& faint = json["fine_openings"][0];
    EXPECT_EQ(keys_of(faint), (std::vector<std::string>{"part", "at", "width", "drawn",
                                                        "drawing_pixels_per_inch"}));
    EXPECT_EQ(faint["part"], 2);
    EXPECT_NEAR(faint["at"]["x"].get<double>(), 12.7, 1e-9);
    EXPECT_NEAR(faint["at"]["y"].get<double>(), 6.35, 1e-9);
    EXPECT_NEAR(faint["width"].get<double>(), 0.762, 1e-9);
    EXPECT_EQ(faint["drawn"], false);
    EXPECT_EQ(faint["drawing_pixels_per_inch"], 200.0);

    // Without a unit argument the text is in inches. The openings come last, in the order they
    // were added, so part 2 stands before part 1.
    const std::vector<std::string> lines = dimensions_text(dimensions);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "Part 2: an opening about 0.030 in wide at (0.500, 0.250) is too narrow to show at "
              "100 px/inch and is not drawn; 200 px/inch would draw it");
    EXPECT_EQ(lines.back(),
              "Part 1: an opening 0.050 in wide at (1.500, 1.000) is too narrow to draw "
              "faithfully at 100 px/inch: its size may be off; 120 px/inch would draw it");
}

TEST(DimensionsReportTest, TextLinesForTheWindow) {
    // Net area is the outline less its holes: 8 - 0.785 for the round hole - 0.696 for the slot =
    // 6.52, and for the washer 3.1416 - 1.2272 = 1.9144, printed as 1.91. Hole numbers start again
    // at 1 for the second part.
    EXPECT_EQ(dimensions_text(plate_and_washer()),
              (std::vector<std::string>{
                  "Part 1: 4.000 x 2.000 in, net area 6.52 sq in, 2 holes",
                  "Hole 1: dia 1.000 in at (1.000, 1.000)",
                  "Hole 2: 1.500 x 0.500 in at (2.750, 1.000)",
                  "Part 2: dia 2.000 in, net area 1.91 sq in, 1 hole",
                  "Hole 1: dia 1.250 in at (1.000, 1.000)",
              }));
}

// Every length of the millimetre report is 25.4 times the inch report's and
// every area 645.16 times; counts, positions in the list and the scale stay.
void expect_millimetres_of(const nlohmann::ordered_json& mm, const nlohmann::ordered_json& in,
                           const std::string& key, const std::string& where) {
    SCOPED_TRACE(where);
    // Equal types also mean that a null circle must be null in both reports. ASSERT leaves only
    // this call, so the siblings are still compared.
    ASSERT_EQ(mm.type(), in.type());
    if (mm.is_object()) {
        for (const auto& item : in.items()) {
            ASSERT_TRUE(mm.contains(item.key())) << item.key();
            expect_millimetres_of(mm[item.key()], item.value(), item.key(),
                                  where + "/" + item.key());
        }
    } else if (mm.is_array()) {
        ASSERT_EQ(mm.size(), in.size());
        for (std::size_t i = 0; i < in.size(); ++i)
            expect_millimetres_of(mm[i], in[i], key, where + "/" + std::to_string(i));
    } else if (mm.is_number_float()) {
        // The key decides the factor: an area of 8 sq in becomes 8 x 645.16 = 5161.28, a width of
        // 4 in becomes 101.6, and a scale stays in pixels per inch.
        const bool area = key == "area" || key == "net_area";
        const bool scale = key.ends_with("pixels_per_inch");
        const double factor = scale ? 1.0 : area ? 25.4 * 25.4 : 25.4;
        EXPECT_NEAR(mm.get<double>(), in.get<double>() * factor,
                    1e-12 * std::fabs(in.get<double>() * factor));
    } else if (key != "units") {
        EXPECT_EQ(mm, in);
    }
}

TEST(DimensionsReportTest, MillimetreReportIsTheInchReportConverted) {
    const MeasuredDimensions figures = plate_and_washer();
    const nlohmann::ordered_json in = dimensions_to_json(figures);
    const nlohmann::ordered_json mm = dimensions_to_json(figures, LengthUnit::millimetres);
    EXPECT_EQ(mm["units"], "mm");
    EXPECT_EQ(keys_of(mm), keys_of(in));
    expect_millimetres_of(mm, in, "", "");

    const std::vector<std::string> lines = dimensions_text(figures, LengthUnit::millimetres);
    ASSERT_EQ(lines.size(), 5u);
    // The plate is 4 x 2 in with a 1 in hole at (1, 1) and a 1.5 x 0.5 in slot.
    EXPECT_TRUE(lines[0].starts_with("Part 1: 101.60 x 50.80 mm, net area ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" sq mm, 2 holes")) << lines[0];
    // The + 5 skips the word and its space, and stod stops at the space before "sq mm". Rounding
    // to one decimal moves a value by at most 0.05.
    const double area = std::stod(lines[0].substr(lines[0].find("area ") + 5));
    EXPECT_NEAR(area, mm["parts"][0]["net_area"].get<double>(), 0.05);
    EXPECT_EQ(lines[1], "Hole 1: dia 25.40 mm at (25.40, 25.40)");
    // The slot's round ends are fitted arcs: its figures within 0.02 mm.
    double width = 0, height = 0, x = 0, y = 0;
    // sscanf returns how many numbers it read, so a line worded differently fails here instead of
    // leaving zeros to be compared.
    ASSERT_EQ(std::sscanf(lines[2].c_str(), "Hole 2: %lf x %lf mm at (%lf, %lf)", &width, &height,
                          &x, &y),
              4)
        << lines[2];
    EXPECT_NEAR(width, 38.10, 0.02);
    EXPECT_NEAR(height, 12.70, 0.02);
    EXPECT_NEAR(x, 69.85, 0.02);
    EXPECT_NEAR(y, 25.40, 0.02);
    EXPECT_TRUE(lines[3].starts_with("Part 2: dia 50.80 mm, net area ")) << lines[3];
    EXPECT_EQ(lines[4], "Hole 1: dia 31.75 mm at (25.40, 25.40)");
}

TEST(DimensionsReportTest, PartWithoutHolesAndNoPartsAtAll) {
    const Placement placement{{10, 300}, 0, 200, 200};
    const MeasuredDimensions single =
        measure_parts({placement.to_pixels(inch_rectangle(0, 0, 1.25, 0.4))}, {200, 200});
    EXPECT_EQ(dimensions_text(single),
              std::vector<std::string>{"Part 1: 1.250 x 0.400 in, net area 0.50 sq in, 0 holes"});
    EXPECT_TRUE(dimensions_to_json(single)["parts"][0]["holes"].empty());

    const MeasuredDimensions none = measure_parts({}, {200, 200});
    EXPECT_TRUE(dimensions_text(none).empty());
    // empty() is also true for null, so is_array is needed to show that a report with no parts
    // still holds a list.
    EXPECT_TRUE(dimensions_to_json(none)["parts"].is_array());
    EXPECT_TRUE(dimensions_to_json(none)["parts"].empty());
}

}  // namespace
}  // namespace orvelle::testing
