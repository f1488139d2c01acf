/*
 * Runs the app's pattern commands with scripted prompt answers, then examines the PDFs they write
 * through poppler's command-line tools. Each test calls start(), queues an answer, runs a command,
 * and then looks at the recorded prompts, the opened folders and the file in calib_dir. The
 * helpers turn a PDF into facts to compare: page size, fonts, text, or a rendered picture whose
 * pixels are addressed in PDF points. Two tests also pass the rendered page to the program's own
 * detectors, so the print layout and the detection code have to agree.
 */
#include <QMessageBox>
#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "fakes/app_fixture.h"
#include "patterns/charuco_board.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;

// One checkerboard command and the page it should produce. Lengths are in PDF points, 72 to the
// inch, and a square is 72 points wide; x0 and y0 give the bottom-left corner of the board.
struct Board {
    const char* paper;
    void (CameraApp::*command)();
    double page_width, page_height;
    int rows, cols;
    double x0, y0;
    int black_squares;
    const char* corners_text;  // as the calibration reports them: cols-1 x rows-1
};

// The boards are centred: letter leaves (612 - 7 * 72) / 2 = 54 points at the sides and (792 - 9 *
// 72) / 2 = 72 below. With an odd number of squares and black corners, black has one more than
// white: 63 squares give 32, 135 give 68.
const Board kBoards[] = {
    {"letter", &CameraApp::print_pattern_letter, 612, 792, 9, 7, 54, 72, 32, "6×8"},
    {"tabloid", &CameraApp::print_pattern_tabloid, 792, 1224, 15, 9, 72, 72, 68, "8×14"},
};

// A failing command is recorded with its output but does not stop the test; the caller still gets
// whatever was printed.
std::string output_of(const std::string& command) {
    std::string output;
    EXPECT_EQ(run_command(command, &output), 0) << command << "\n" << output;
    return output;
}

// The page rendered by poppler at `dpi`, colour or grey.
cv::Mat render(const fs::path& pdf, int dpi, bool colour) {
    // The picture goes beside the PDF under one fixed stem, so two renders in the same folder must
    // not overlap in time.
    const fs::path stem = pdf.parent_path() / "render";
    // -singlefile keeps pdftoppm from adding a page number, which makes the output name
    // predictable. The paths stand in single quotes for the shell, so they must not contain one
    // themselves.
    output_of("pdftoppm -r " + std::to_string(dpi) + (colour ? "" : " -gray") + " -singlefile '" +
              pdf.string() + "' '" + stem.string() + "'");
    const fs::path image = stem.string() + (colour ? ".ppm" : ".pgm");
    // An unreadable picture gives an empty Mat here rather than an error, which is why callers
    // assert that the page is not empty before they index it.
    cv::Mat page = cv::imread(image.string(), colour ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE);
    fs::remove(image);
    return page;
}

// Pixel of a point given in PDF points (origin bottom-left).
cv::Point pixel(const cv::Mat& page, double page_height, int dpi, double x, double y) {
    (void)page;
    // PDF y grows upwards and image rows grow downwards, hence the flip. At 36 dpi on a letter
    // page, the point (90, 108) becomes column 45 and row (792 - 108) / 2 = 342. The cast drops
    // the fraction, giving the pixel that contains the point.
    return {static_cast<int>(x * dpi / 72.0), static_cast<int>((page_height - y) * dpi / 72.0)};
}

// Reads pdffonts' table row by row and expects each named font exactly once, marked as not
// embedded. Fonts outside the list are ignored.
void expect_fonts_not_embedded(const fs::path& pdf, const std::vector<std::string>& fonts) {
    const std::string listing = output_of("pdffonts '" + pdf.string() + "'");
    int listed = 0;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, type1, type2, encoding, embedded;
        // The type column reads "Type 1" for these fonts, two words, so it takes two fields before
        // the encoding and the embedded flag.
        fields >> name >> type1 >> type2 >> encoding >> embedded;
        // This also skips the table's heading and its dashed rule, whose first words are not font
        // names.
        if (std::find(fonts.begin(), fonts.end(), name) == fonts.end()) continue;
        ++listed;
        EXPECT_EQ(embedded, "no") << line;
    }
    // Without the count, a font missing from the PDF would pass unnoticed, since the loop only
    // judges rows it finds.
    EXPECT_EQ(listed, static_cast<int>(fonts.size())) << listing;
}

// Compares against pdfinfo's own line, column spacing included. Searching for a part of the text
// allows a paper name after "pts".
void expect_page_size(const fs::path& pdf, double width, double height) {
    const std::string info = output_of("pdfinfo '" + pdf.string() + "'");
    // The cast to int matters for the text: std::to_string on a double would write 612.000000.
    const std::string expected = "Page size:       " + std::to_string(static_cast<int>(width)) +
                                 " x " + std::to_string(static_cast<int>(height)) + " pts";
    EXPECT_NE(info.find(expected), std::string::npos) << info;
}

class PatternCommandsTest : public AppFixture {};

// Follows each checkerboard from the command to the printed page: the two prompts, the opened
// folder, the PDF's properties, the colour of every square, and finally the program's own
// detector.
TEST_F(PatternCommandsTest, CheckerboardsArePrintedWhereTheDetectorExpectsThem) {
    start();
    for (const Board& board : kBoards) {
        SCOPED_TRACE(board.paper);
        // Drops what the previous board left, so that indexes 0 and 1 below are this board's
        // prompts. The answer has to be queued before the command runs, because the command asks
        // while it is running.
        prompts.clear();
        prompts.answer_yes_no(true);
        (app.get()->*board.command)();
        const std::string name = std::string("calibration_pattern_") + board.paper + ".pdf";
        const fs::path pdf = fs::absolute(fs::path(app->calib_dir) / name);
        ASSERT_TRUE(fs::exists(pdf));

        ASSERT_EQ(prompts.shown().size(), 2u);
        const auto& info = prompts.shown()[0];
        EXPECT_EQ(info.kind, ScriptedPrompts::Kind::Info);
        EXPECT_EQ(info.title, "Pattern Generated");
        const std::string paper_upper = std::string(board.paper) == "letter" ? "LETTER" : "TABLOID";
        // The sentence gives two different counts: internal corners, one fewer than the squares
        // each way (6×8 for letter), and the size in inches, which equals the squares (7 × 9).
        EXPECT_EQ(
            info.text.toStdString(),
            "Checkerboard pattern saved!\n\nFile: " + name + "\nLocation: " + pdf.string() +
                "\n\nPattern: " + board.corners_text + " internal corners\nSize: " +
                std::to_string(board.cols) + " × " + std::to_string(board.rows) +
                " inches\n\nIMPORTANT:\n• Print at 100% scale (Actual Size)\n• Use " + paper_upper +
                " paper\n• NO 'Fit to Page' or scaling\n• Verify: squares are exactly 1 inch\n\n"
                "Use for: Calibration → Start Camera Calibration, then Run Camera Calibration");
        // Runs only when the environment variable is set; an ordinary run skips it.
        if (const char* folder = std::getenv("ORVELLE_SHOT_DIR")) {
            // The box as the user meets it, for looking at.
            QMessageBox box(QMessageBox::Information, info.title, info.text, QMessageBox::Ok);
            // show() returns at once, where exec() would wait for a click that never comes in a
            // test.
            box.show();
            EXPECT_TRUE(box.grab().save(QString(folder) + "/pattern_box_" + board.paper + ".png"));
        }
        EXPECT_EQ(prompts.shown()[1].kind, ScriptedPrompts::Kind::YesNo);
        EXPECT_EQ(prompts.shown()[1].title, "Open Folder?");
        EXPECT_EQ(prompts.shown()[1].text, "Open folder containing pattern?");
        ASSERT_FALSE(desktop.opened.empty());
        // The list of opened folders is not cleared between boards, so the newest entry is the one
        // to compare.
        EXPECT_EQ(desktop.opened.back().toStdString(), pdf.parent_path().string());

        expect_page_size(pdf, board.page_width, board.page_height);
        expect_fonts_not_embedded(pdf, {"Helvetica", "Helvetica-Bold"});
        const std::string text = output_of("pdftotext '" + pdf.string() + "' -");
        for (const std::string& line :
             {std::string("Camera Calibration Checkerboard - ") + board.corners_text +
                  " internal corners",
              "Print at 100% scale on " + paper_upper + " paper (NO scaling!)",
              std::string("Verify: Each square should measure exactly 1.000 inch")}) {
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        }

        // Every square where it belongs: black when row + column (from the
        // bottom-left) is even; white paper just outside the border.
        const int dpi = 36;
        // At 36 dpi a square is 36 pixels wide, and sampling its centre stays far from blurred
        // edges.
        const cv::Mat page = render(pdf, dpi, false);
        ASSERT_FALSE(page.empty());
        int black = 0;
        for (int r = 0; r < board.rows; ++r) {
            for (int c = 0; c < board.cols; ++c) {
                const uchar value =
                    page.at<uchar>(pixel(page, board.page_height, dpi, board.x0 + (c + 0.5) * 72,
                                         board.y0 + (r + 0.5) * 72));
                // The gap between 64 and 192 is deliberate: a mid-grey centre counts as neither
                // black nor white and fails the next check.
                const bool is_black = value < 64;
                EXPECT_TRUE(is_black || value > 192) << r << " " << c;
                EXPECT_EQ(is_black, (r + c) % 2 == 0) << r << " " << c;
                black += is_black;
            }
        }
        EXPECT_EQ(black, board.black_squares);
        // The printed page is the board the detector looks for.
        cv::Mat photo;
        // The render has one channel, while the detector is handed a three-channel picture.
        cv::cvtColor(page, photo, cv::COLOR_GRAY2BGR);
        const PatternDetection detection = app->workspace().lens->detect_pattern_size(photo);
        ASSERT_TRUE(detection.found);
        EXPECT_EQ(detection.pattern->name, board.paper);
        const double right = board.x0 + board.cols * 72;
        const double top = board.y0 + board.rows * 72;
        // Four points lie 8 points outside the board: one left, one right and two above. For
        // letter these are x = 46, x = 566 and y = 728. Eight points are four pixels at this
        // resolution, enough to clear the border line.
        for (const auto& [x, y] : {std::pair{board.x0 - 8, board.y0 + 36},
                                   {right + 8, board.y0 + 36},
                                   {board.x0 + 36, top + 8},
                                   {right - 36, top + 8}}) {
            EXPECT_GT(page.at<uchar>(pixel(page, board.page_height, dpi, x, y)), 250)
                << x << " " << y;
        }
        // The two-point border runs along the white squares' outer edges.
        const cv::Mat fine = render(pdf, 144, false);
        // Row 1 starts and ends with a white square, since 1 + 0 and 1 + 6 are odd, so darkness
        // there can only come from the border. At 144 dpi, x = 54.2 falls in column 108, the first
        // pixel inside the left edge, and 557.8 in column 1115, the last inside the right.
        EXPECT_LT(fine.at<uchar>(
                      pixel(fine, board.page_height, 144, board.x0 + 0.2, board.y0 + 1.5 * 72)),
                  100);
        EXPECT_LT(
            fine.at<uchar>(pixel(fine, board.page_height, 144, right - 0.2, board.y0 + 1.5 * 72)),
            100);
    }
}

// The same path for the ChArUco boards, answering No to the folder question. Here the detector's
// corner numbers and positions replace the check of every square.
TEST_F(PatternCommandsTest, CharucoBoardsArePrintedAsTheDetectorReadsThem) {
    start();
    // No board origin is listed; it is worked out below from the board being centred on the page.
    const struct {
        const char* paper;
        void (CameraApp::*command)();
        double page_width, page_height;
        int rows, cols;
    } boards[] = {
        {"letter", &CameraApp::print_charuco_letter, 612, 792, 9, 7},
        {"tabloid", &CameraApp::print_charuco_tabloid, 792, 1224, 15, 9},
    };
    for (const auto& board : boards) {
        SCOPED_TRACE(board.paper);
        prompts.clear();
        prompts.answer_yes_no(false);
        (app.get()->*board.command)();
        const std::string name = std::string("charuco_pattern_") + board.paper + ".pdf";
        const fs::path pdf = fs::absolute(fs::path(app->calib_dir) / name);
        ASSERT_TRUE(fs::exists(pdf));
        ASSERT_EQ(prompts.shown().size(), 2u);
        EXPECT_EQ(prompts.shown()[0].title, "Pattern Generated");
        const std::string paper_upper = std::string(board.paper) == "letter" ? "LETTER" : "TABLOID";
        const std::string corners =
            std::to_string(board.cols - 1) + "×" + std::to_string(board.rows - 1);
        EXPECT_EQ(prompts.shown()[0].text.toStdString(),
                  "ChArUco board saved!\n\nFile: " + name + "\nLocation: " + pdf.string() +
                      "\n\nBoard: " + corners +
                      " internal corners, a marker in every white square\nSize: " +
                      std::to_string(board.cols) + " × " + std::to_string(board.rows) +
                      " inches\n\nIMPORTANT:\n• Print at 100% scale (Actual Size)\n• Use " +
                      paper_upper +
                      " paper\n• NO 'Fit to Page' or scaling\n• Verify: squares are exactly 1 "
                      "inch\n\nUse for: Calibration → Start Camera Calibration, then Run Camera "
                      "Calibration (or Calibrate Lens from Photos...). Photos may show the "
                      "board only in part: move it into every corner of the picture, even partly "
                      "out of it.");
        // Holds for both boards together, as nothing in this test answers Yes.
        EXPECT_TRUE(desktop.opened.empty());

        expect_page_size(pdf, board.page_width, board.page_height);
        expect_fonts_not_embedded(pdf, {"Helvetica", "Helvetica-Bold"});
        const std::string text = output_of("pdftotext '" + pdf.string() + "' -");
        for (const std::string& line :
             {"ChArUco Calibration Board - " + corners + " internal corners",
              "Print at 100% scale on " + paper_upper + " paper (NO scaling!)"}) {
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        }

        // Poppler's page read by the detector: every inner corner found,
        // known by its number and where the layout puts it.
        const int dpi = 100;
        // At 100 dpi one square is exactly 100 pixels wide.
        const cv::Mat page = render(pdf, dpi, false);
        ASSERT_FALSE(page.empty());
        const std::optional<CharucoSighting> sighting = find_charuco(page, 4);
        ASSERT_TRUE(sighting.has_value());
        EXPECT_EQ(charuco_targets()[sighting->target_index].name, board.paper);
        // Requires the whole board: 8 * 6 = 48 corners for letter and 14 * 8 = 112 for tabloid.
        // The loop below would otherwise check only those that were found.
        ASSERT_EQ(sighting->ids.size(),
                  static_cast<std::size_t>((board.rows - 1) * (board.cols - 1)));
        // For letter this gives x0 = 54 and top = (792 + 648) / 2 = 720.
        const double x0 = (board.page_width - board.cols * 72) / 2;
        const double top = (board.page_height + board.rows * 72) / 2;
        for (std::size_t i = 0; i < sighting->ids.size(); ++i) {
            const int id = sighting->ids[i];
            // Ids run row by row from the top-left inner corner, cols - 1 to a row. On letter, id
            // 7 is column 1, row 1 (7 % 6 and 7 / 6), so it lies at x = 54 + 2 * 72 = 198 and y =
            // 720 - 2 * 72 = 576.
            const double x = x0 + (1 + id % (board.cols - 1)) * 72;
            const double y = top - (1 + id / (board.cols - 1)) * 72;
            // Whole-number pixel coordinates mean pixel centres to the detector, while page
            // positions count from the page's edge, hence the half pixel. Id 7 on letter is
            // expected at (274.5, 299.5).
            const cv::Point2d expected(x * dpi / 72 - 0.5,
                                       (board.page_height - y) * dpi / 72 - 0.5);
            EXPECT_LT(cv::norm(cv::Point2d(sighting->corners[i]) - expected), 1.0) << id;
        }
        // The top-left square is black, as on the checkerboard.
        EXPECT_LT(page.at<uchar>(pixel(page, board.page_height, dpi, x0 + 36, top - 36)), 64);
    }
}

// Checks the landscape page by its ink. The pattern spans 36 to 1188 by 36 to 756 points, which is
// 16 by 10 inches, with grid lines every two inches inside it.
TEST_F(PatternCommandsTest, PerspectivePageCarriesItsLinesCrosshairsAndNumbers) {
    start();
    prompts.answer_yes_no(false);
    app->generate_perspective_pattern();
    const fs::path pdf =
        fs::absolute(fs::path(app->calib_dir) / "perspective_calibration_pattern.pdf");
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_TRUE(desktop.opened.empty());  // answered No
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.shown()[0].title, "Pattern Generated");
    EXPECT_EQ(
        prompts.shown()[0].text.toStdString(),
        "Perspective pattern saved!\n\nFile: perspective_calibration_pattern.pdf\nLocation: " +
            pdf.string() +
            "\n\nPrint Settings:\n• Paper: 11\" × 17\" (Tabloid/Ledger)\n• Orientation: LANDSCAPE\n"
            "• Scale: 100% / Actual Size\n• NO 'Fit to Page'\n\nAfter printing:\n"
            "• Verify dimensions: 16\" × 10\"\n• Use: Calibration → Setup Perspective Correction");

    expect_page_size(pdf, 1224, 792);
    expect_fonts_not_embedded(pdf, {"Helvetica", "Helvetica-Bold", "Symbol"});
    // The rotated label reads whole in layout order, the overlapping
    // instruction block in content order.
    const std::string text = output_of("pdftotext '" + pdf.string() + "' -") +
                             output_of("pdftotext -raw '" + pdf.string() + "' -");
    for (const char* line :
         {"Perspective Correction Pattern", "16.000 inches", "10.000 inches",
          "Instructions:", "1. Print at 100% scale (Actual Size) - NO 'Fit to Page'",
          "2. Verify with ruler: pattern measures exactly 16\" × 10\"",
          "3. Place flat on scanning bed",
          "4. Software: Calibration → Setup Perspective Correction",
          "5. Click corners in order: 1→2→3→4", "6. Enter: Width = 16.0, Height = 10.0"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }

    const int dpi = 144;  // two pixels per point
    const double h = 792;
    const cv::Mat page = render(pdf, dpi, true);
    ASSERT_FALSE(page.empty());
    // Any channel below 245 counts as ink, so faint smoothing next to white paper does not.
    const auto is_ink = [](const cv::Vec3b& v) { return v[0] < 245 || v[1] < 245 || v[2] < 245; };
    // Equal channels in the middle range pick out the grid lines and leave out black and coloured
    // ink.
    const auto is_grey = [](const cv::Vec3b& v) {
        return v[0] == v[1] && v[1] == v[2] && v[0] > 120 && v[0] < 245;
    };
    // Runs of ink along a row (or column) of pixels, as their centres in points.
    const auto runs = [&](bool along_x, double fixed, double from, double to, bool grey_only) {
        std::vector<double> centres;
        // -1 means that no run is open.
        int start = -1;
        // The limits count from the left for a row but from the top of the page for a column,
        // unlike the centres returned, which are measured from the bottom.
        const int a = static_cast<int>(from * dpi / 72), b = static_cast<int>(to * dpi / 72);
        // One step past the end closes a run that reaches it. There i <= b is false, so ink is
        // false without that pixel being read.
        for (int i = a; i <= b + 1; ++i) {
            // Only the fixed coordinate goes through pixel(); the 0 passed for the other one is
            // discarded.
            const cv::Point p = along_x ? cv::Point(i, pixel(page, h, dpi, 0, fixed).y)
                                        : cv::Point(pixel(page, h, dpi, fixed, 0).x, i);
            const bool ink = i <= b && is_ink(page.at<cv::Vec3b>(p)) &&
                             (!grey_only || is_grey(page.at<cv::Vec3b>(p)));
            if (ink && start < 0) start = i;
            if (!ink && start >= 0) {
                // The run covers pixels start to i - 1, and the added half moves from a pixel's
                // index to its middle. A line over pixels 359 and 360 ends at i = 361 and gives
                // 359.5 + 0.5 = 360, which is 180 points.
                const double centre_pixel = (start + i - 1) / 2.0 + 0.5;
                centres.push_back(along_x ? centre_pixel * 72 / dpi : h - centre_pixel * 72 / dpi);
                start = -1;
            }
        }
        return centres;
    };
    // The row at y = 250 lies between the grid lines at 180 and 324, and the scan from 40 to 1184
    // stays inside the pattern's outer edges.
    const std::vector<double> verticals = runs(true, 250, 40, 1184, true);
    ASSERT_EQ(verticals.size(), 7u);
    // The lines are expected at 180, 324 and so on up to 1044.
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(verticals[static_cast<std::size_t>(i)], 180 + 144 * i, 1.0);
    std::vector<double> horizontals = runs(false, 400, 90, 750, true);
    // The column is scanned from the top down, so the heights come out largest first.
    std::sort(horizontals.begin(), horizontals.end());
    ASSERT_EQ(horizontals.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(horizontals[static_cast<std::size_t>(i)], 180 + 144 * i, 1.0);

    // Crosshair arms reach 0.3 inch out from each corner, and no further.
    for (const auto& [x, y] :
         {std::pair{36.0, 36.0}, {1188.0, 36.0}, {1188.0, 756.0}, {36.0, 756.0}}) {
        // Picks the direction away from the page's middle at (612, 396).
        const double out_x = x < 612 ? -1 : 1;
        const double out_y = y < 396 ? -1 : 1;
        // 0.3 inch is 21.6 points, so 18 points out still lies on the arm.
        EXPECT_LT(page.at<cv::Vec3b>(pixel(page, h, dpi, x + out_x * 18, y))[1], 60)
            << x << " " << y;
        EXPECT_LT(page.at<cv::Vec3b>(pixel(page, h, dpi, x, y + out_y * 18))[1], 60)
            << x << " " << y;
        EXPECT_FALSE(is_ink(page.at<cv::Vec3b>(pixel(page, h, dpi, x + out_x * 25, y + 4))))
            << x << " " << y;
    }

    // Four red corner numbers, each near its corner.
    cv::Mat red;
    // OpenCV keeps colours as blue, green, red, so the last number in each bound is the red one.
    cv::inRange(page, cv::Scalar(0, 0, 200), cv::Scalar(80, 80, 255), red);
    // The instruction block is drawn over the "4" and cuts it into pieces.
    cv::dilate(red, red, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(9, 9)));
    cv::Mat labels, stats, centroids;
    const int components = cv::connectedComponentsWithStats(red, labels, stats, centroids);
    // Component 0 is the background, so it is taken off the count and the loop below starts at 1.
    ASSERT_EQ(components - 1, 4);
    const cv::Point2d expected[] = {{54, 738}, {1159.2, 738}, {1159.2, 46.8}, {54, 46.8}};
    for (const cv::Point2d& corner : expected) {
        bool near = false;
        for (int i = 1; i < components; ++i) {
            const double x = centroids.at<double>(i, 0) * 72 / dpi;
            const double y = h - centroids.at<double>(i, 1) * 72 / dpi;
            // The centre of the red shape must lie within 5 points of the listed position moved
            // 3.5 right and 4.5 up. For (54, 738) that means x between 52.5 and 62.5 and y between
            // 737.5 and 747.5.
            near = near || (std::abs(x - corner.x - 3.5) < 5 && std::abs(y - corner.y - 4.5) < 5);
        }
        EXPECT_TRUE(near) << corner;
    }
}

// Covers a repeated command, a paper name without its own layout, and a folder that cannot be
// written to. The last step changes calib_dir, so it has to stay at the end.
TEST_F(PatternCommandsTest, GeneratingAgainReplacesTheFileAndFailuresAreReported) {
    start();
    for (int i = 0; i < 2; ++i) {
        prompts.answer_yes_no(false);
        app->print_pattern_letter();
    }
    // Lists the whole folder, so a second copy or a leftover working file would fail the
    // comparison too.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(app->calib_dir))
        files.push_back(entry.path().filename());
    EXPECT_EQ(files, std::vector<std::string>{"calibration_pattern_letter.pdf"});

    // Another paper name: the letter layout, its own name in file and text.
    prompts.answer_yes_no(false);
    app->generate_calibration_pattern("a4", "checkerboard");
    const fs::path a4 = fs::path(app->calib_dir) / "calibration_pattern_a4.pdf";
    ASSERT_TRUE(fs::exists(a4));
    expect_page_size(a4, 612, 792);
    EXPECT_NE(
        output_of("pdftotext '" + a4.string() + "' -").find("Print at 100% scale on A4 paper"),
        std::string::npos);

    prompts.clear();
    // Neither "missing" nor "folder" exists. No answer is queued, because the error should be the
    // only prompt, without the question about opening the folder.
    app->calib_dir = (fs::path(app->calib_dir) / "missing" / "folder").string();
    app->print_pattern_tabloid();
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().kind, ScriptedPrompts::Kind::Error);
    EXPECT_EQ(prompts.last().title, "Error");
    EXPECT_TRUE(prompts.last().text.startsWith("Could not generate pattern:\n\n"));
    // The message must go on after the fixed opening, so that the user is given a reason.
    EXPECT_GT(prompts.last().text.size(), QString("Could not generate pattern:\n\n").size());
}

}  // namespace
}  // namespace orvelle::testing
