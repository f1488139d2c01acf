/*
 * Checks the three-panel picture made from a photo, its closed binary image and its contours:
 * sizes, panel order, colours and labels. Most tests send a drawn washer through run_on(), which
 * extracts the part and composes the picture from the result, then read pixels at places worked
 * out from the washer's radii and the panel scale. The last test stays with the extraction and
 * checks which gaps in a part the closing bridges.
 */
#include "processing/result_picture.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "processing/drawn_parts.h"
#include "processing/image_processor.h"
#include "processing/part_extraction.h"

namespace orvelle::testing {
namespace {

const cv::Vec3b kGreen(0, 255, 0);

// Lower and upper bound are the same, so only exact matches count; pixels blended at an edge do
// not.
int count_colour(const cv::Mat& picture, const cv::Vec3b& colour) {
    cv::Mat matches;
    cv::inRange(picture, colour, colour, matches);
    return cv::countNonZero(matches);
}

// The picture a run makes from a photo: threshold, closing, contours.
struct PictureRun {
    // Shares its pixels with the caller's image; copying a cv::Mat copies the header.
    cv::Mat photo;
    Extraction found;
    cv::Mat picture;
};
// The extraction comes first because the picture is composed from its closed image and contours;
// the picture stays empty until then.
PictureRun run_on(const cv::Mat& photo) {
    ImageProcessor processor;
    processor.threshold_method = "manual";
    PictureRun run{photo, extract_part(processor, photo), {}};
    run.picture = compose_result_picture(photo, run.found.closed, run.found.contours);
    return run;
}

TEST(ResultPictureTest, ThreePanelsTwelveHundredHighWithTruncatedWidths) {
    struct Case {
        cv::Size capture;
        cv::Size picture;
    };
    // Panel widths are cut, not rounded, before they are tripled: 1920 x 1200 / 1080 = 2133.3
    // gives 2133, and 3 x 2133 = 6399, not 6400.
    for (const Case& c : {Case{{1000, 1000}, {3600, 1200}}, Case{{1920, 1080}, {6399, 1200}},
                          Case{{500, 1000}, {1800, 1200}}, Case{{700, 300}, {8400, 1200}}}) {
        const cv::Mat photo =
            board_with_washer(c.capture, {c.capture.width / 2, c.capture.height / 2}, 100, 40);
        const PictureRun run = run_on(photo);
        EXPECT_EQ(run.picture.size(), c.picture) << c.capture;
        EXPECT_EQ(run.picture.type(), CV_8UC3);
    }
    // cv::Mat takes rows first, so this is 4608 wide and 3456 high. A width computed slightly
    // under 1600 would be cut to 1599.
    EXPECT_EQ(resize_keep_aspect(cv::Mat(3456, 4608, CV_8UC1)).size(), cv::Size(1600, 1200));
}

TEST(ResultPictureTest, PanelsShowOriginalBinaryAndGreenContoursInThatOrder) {
    // 1000 x 1000 scales by 1.2 into each 1200-wide panel.
    const PictureRun run = run_on(board_with_washer({1000, 1000}, {500, 500}, 300, 100));
    ASSERT_EQ(run.found.contours.size(), 2u);
    const cv::Mat original = run.picture(cv::Rect(0, 0, 1200, 1200));
    const cv::Mat processed = run.picture(cv::Rect(1200, 0, 1200, 1200));
    const cv::Mat edges = run.picture(cv::Rect(2400, 0, 1200, 1200));

    // A point on the ring (radius 200 at full size), on the board, in the hole.
    const cv::Point ring(600, 360), board(1100, 1100), hole(600, 600);
    // The washer's centre is at (600, 600) in a panel, and the ring point lies 240 = 200 x 1.2
    // above it.
    EXPECT_EQ(original.at<cv::Vec3b>(ring), cv::Vec3b(40, 40, 40));
    EXPECT_EQ(processed.at<cv::Vec3b>(ring), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(processed.at<cv::Vec3b>(board), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(processed.at<cv::Vec3b>(hole), cv::Vec3b(0, 0, 0));
    // The third panel is the photo with lines on it, so the metal between the boundaries keeps its
    // grey.
    EXPECT_EQ(edges.at<cv::Vec3b>(ring), cv::Vec3b(40, 40, 40));

    // Both boundaries are drawn green, about 6 x 1.2 pixels wide; none in the original.
    EXPECT_EQ(count_colour(original, kGreen), 0);
    // 360 = 300 x 1.2 above the centre is the outer edge, 120 = 100 x 1.2 the hole's.
    for (const cv::Point& on_edge : {cv::Point(600, 240), cv::Point(600, 480)}) {
        EXPECT_EQ(edges.at<cv::Vec3b>(on_edge), kGreen) << on_edge;
    }
    // About 21700 pixels: both circumferences times the line width of 7.2. The margin leaves room
    // for blended pixels, which are not counted.
    const int expected_green = static_cast<int>(2 * CV_PI * (360 + 120) * 6 * 1.2);
    EXPECT_NEAR(count_colour(edges, kGreen), expected_green, expected_green * 0.2);
}

TEST(ResultPictureTest, TheProcessedPanelIsTheScaledBinaryImage) {
    const PictureRun run = run_on(board_with_washer({1000, 800}, {500, 400}, 300, 100));
    cv::Mat wide;
    cv::cvtColor(run.found.closed, wide, cv::COLOR_GRAY2BGR);
    cv::Mat reference;
    cv::resize(wide, reference, cv::Size(1500, 1200));
    // The top 80 rows hold the label, which the reference does not have.
    const cv::Rect below_label(0, 80, 1500, 1120);
    const cv::Mat processed = run.picture(cv::Rect(1500, 0, 1500, 1200));
    EXPECT_EQ(cv::norm(processed(below_label), reference(below_label), cv::NORM_INF), 0);
}

TEST(ResultPictureTest, EveryPanelCarriesBlackLettersWithAWhiteRim) {
    const PictureRun run = run_on(board_with_washer({1000, 1000}, {500, 500}, 300, 100));
    for (int panel = 0; panel < 3; ++panel) {
        const cv::Mat label_area = run.picture(cv::Rect(panel * 1200 + 10, 10, 180, 60));
        EXPECT_GT(count_colour(label_area, {0, 0, 0}), 50) << panel;
        EXPECT_GT(count_colour(label_area, {255, 255, 255}), 50) << panel;
    }
    // "Detected Edges" is the longest label: its letters reach further right.
    const auto letters_right_of = [&](int panel, int x) {
        // Looks at a strip 40 pixels wide. The middle panel is not asked, since its board is black
        // itself.
        return count_colour(run.picture(cv::Rect(panel * 1200 + x, 10, 40, 60)), {0, 0, 0});
    };
    EXPECT_EQ(letters_right_of(0, 260), 0);
    EXPECT_GT(letters_right_of(2, 260), 0);
}

TEST(ResultPictureTest, AGreyOriginalGivesTheSamePictureAsItsColourVersion) {
    const cv::Mat colour = board_with_washer({600, 400}, {300, 200}, 150, 50);
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    const PictureRun from_colour = run_on(colour);
    const PictureRun from_grey = run_on(grey);
    // cv::norm needs both pictures to have the same type, so this has to hold first.
    ASSERT_EQ(from_grey.picture.type(), CV_8UC3);
    EXPECT_EQ(cv::norm(from_grey.picture, from_colour.picture, cv::NORM_INF), 0);
}

TEST(ResultPictureTest, DrawingIntoTheOriginalGivesTheSamePicture) {
    const cv::Mat photo = board_with_washer({900, 700}, {450, 350}, 250, 80);
    // A deep copy; a plain cv::Mat copy would share pixels with the photo and change along with
    // it.
    const cv::Mat pristine = photo.clone();
    const PictureRun reference = run_on(photo);
    // The in-place form may draw into its argument, so it gets a copy of its own.
    cv::Mat consumed = photo.clone();
    const cv::Mat picture =
        compose_result_picture_in_place(consumed, reference.found.closed, reference.found.contours);
    EXPECT_EQ(cv::norm(picture, reference.picture, cv::NORM_INF), 0);
    // The const form leaves the caller's photo as it was.
    EXPECT_EQ(cv::norm(photo, pristine, cv::NORM_INF), 0);
}

TEST(PartExtractionTest, ClosingBridgesCracksButNoSlitWithAFixedKernel) {
    // A washer cut through by a slit: bridged, it has a hole; open, it has
    // none. A crack of a pixel is noise's size and goes; a slit of 0.08 in
    // at 100 px/inch is a real cut and stays.
    struct Case {
        int slit;
        std::size_t contours;
    };
    // Two contours are the outline and the hole. An open slit joins the hole to the outside and
    // leaves one outline.
    for (const Case& c : {Case{1, 2}, Case{8, 1}, Case{24, 1}}) {
        cv::Mat photo = board_with_washer({400, 400}, {200, 200}, 150, 60);
        // Reaches from the top edge down to the centre, so it cuts the ring on one side only.
        cv::rectangle(photo, cv::Rect(200 - c.slit / 2, 0, c.slit, 200), cv::Scalar(235, 235, 235),
                      cv::FILLED);
        ImageProcessor processor;
        processor.threshold_method = "manual";
        EXPECT_EQ(extract_part(processor, photo).contours.size(), c.contours) << "slit " << c.slit;
    }
}

}  // namespace
}  // namespace orvelle::testing
