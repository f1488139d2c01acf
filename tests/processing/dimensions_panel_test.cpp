// The processing run's figures in the window: the dimensions panel against a
// photographed plate of known size, the numbered contours on the result
// picture, the clipboard, and the result file being whole once shown as done.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/camera_view.h"
#include "processing/board_photo.h"
#include "processing/command_fixture.h"
#include "processing/result_picture.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Kind = ScriptedPrompts::Kind;

constexpr double kPixelsPerInch = 120;

// Picture-pixel box of a drawn shape.
cv::Rect2d box_of(const std::vector<cv::Point2d>& pixels) {
    double left = pixels[0].x, right = left, top = pixels[0].y, bottom = top;
    for (const cv::Point2d& p : pixels) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    return {left, top, right - left, bottom - top};
}

// The numbers of a panel line, in order.
std::vector<double> numbers_in(const QString& line) {
    std::vector<double> numbers;
    static const QRegularExpression number(R"(\d+\.\d+|\d+)");
    for (auto it = number.globalMatch(line); it.hasNext();) {
        numbers.push_back(it.next().captured().toDouble());
    }
    return numbers;
}

class DimensionsPanelTest : public CommandFixture {
  protected:
    // The plate tilted by 1.5 degrees at 120 px/inch on a noisy, blurred board.
    const Placement placement{{90, 330}, 1.5, kPixelsPerInch, kPixelsPerInch};
    std::vector<std::vector<cv::Point2d>> drawn = DrawnPlate::in_pixels(placement);

    // Opens the photograph as the current image.
    void open_plate() {
        start(false);
        app->workspace().processor->threshold_method = "otsu";
        const fs::path file = home.path() / "plate.png";
        cv::imwrite(file.string(), board_photo({720, 400}, drawn));
        app->open_image_file(QString::fromStdString(file.string()));
        prompts.clear();
    }

    // A measured scale: a 4 x 2 inch rectangle of 480 x 240 pixels.
    void set_measured_scale() {
        app->apply_scale({{100, 100}, {580, 100}, {580, 340}, {100, 340}}, 4, 2);
        prompts.clear();
    }

    QStringList panel_lines() const {
        return app->widgets().dimensions_text->toPlainText().split('\n', Qt::SkipEmptyParts);
    }
};

TEST_F(DimensionsPanelTest, ShowsThePlatesMeasuredFiguresInInches) {
    open_plate();
    set_measured_scale();
    EXPECT_TRUE(app->widgets().dimensions_text->toPlainText().isEmpty());
    EXPECT_FALSE(app->widgets().copy_dimensions_btn->isEnabled());
    app->process_image();
    ASSERT_TRUE(prompts.shown().empty()) << prompts.last().title.toStdString();
    ASSERT_TRUE(status_line(*app).startsWith("Processed: ")) << status_line(*app).toStdString();

    const QStringList lines = panel_lines();
    ASSERT_EQ(lines.size(), 3) << app->widgets().dimensions_text->toPlainText().toStdString();
    const double px = 1 / kPixelsPerInch;
    const cv::Rect2d outline = box_of(drawn[0]);

    ASSERT_TRUE(lines[0].startsWith("Part 1: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("2 holes")) << lines[0].toStdString();
    const std::vector<double> part = numbers_in(lines[0]);
    ASSERT_EQ(part.size(), 5u);  // 1, width, height, area, 2
    EXPECT_NEAR(part[1], outline.width * px, 2 * px);
    EXPECT_NEAR(part[2], outline.height * px, 2 * px);
    // Every boundary may be off by a pixel along its whole length.
    const double perimeters =
        2 * (DrawnPlate::kWidth + DrawnPlate::kHeight) + CV_PI * DrawnPlate::kHoleDiameter +
        2 * (DrawnPlate::kSlotLength - DrawnPlate::kSlotWidth) + CV_PI * DrawnPlate::kSlotWidth;
    EXPECT_NEAR(part[3], DrawnPlate::net_area(), perimeters * px);

    // Positions from the outline box's lower-left corner, Y up.
    const auto position_of = [&](const cv::Point2d& centre_inches) {
        const cv::Point2d p = placement.to_pixels(centre_inches);
        return cv::Point2d((p.x - outline.x) * px, (outline.y + outline.height - p.y) * px);
    };
    // The round hole reads "dia d" when its traced pixels keep within half a
    // pixel of a circle, else "w x h": either way its size and place.
    ASSERT_TRUE(lines[1].startsWith("Hole 1: ")) << lines[1].toStdString();
    std::vector<double> round = numbers_in(lines[1]);
    if (lines[1].contains("dia")) round.insert(round.begin() + 2, round[1]);
    ASSERT_EQ(round.size(), 5u) << lines[1].toStdString();
    EXPECT_NEAR(round[1], DrawnPlate::kHoleDiameter, 2.5 * px);
    EXPECT_NEAR(round[2], DrawnPlate::kHoleDiameter, 2.5 * px);
    const cv::Point2d hole = position_of({DrawnPlate::kHoleX, DrawnPlate::kHoleY});
    EXPECT_NEAR(round[3], hole.x, 2 * px);
    EXPECT_NEAR(round[4], hole.y, 2 * px);

    // The slot is not round: its size, not a diameter.
    ASSERT_TRUE(lines[2].startsWith("Hole 2: ")) << lines[2].toStdString();
    EXPECT_FALSE(lines[2].contains("dia"));
    const std::vector<double> slot = numbers_in(lines[2]);
    ASSERT_EQ(slot.size(), 5u);
    const cv::Rect2d slot_box = box_of(drawn[2]);
    EXPECT_NEAR(slot[1], slot_box.width * px, 2 * px);
    EXPECT_NEAR(slot[2], slot_box.height * px, 2 * px);
    const cv::Point2d slot_at = position_of({DrawnPlate::kSlotX, DrawnPlate::kSlotY});
    EXPECT_NEAR(slot[3], slot_at.x, 2 * px);
    EXPECT_NEAR(slot[4], slot_at.y, 2 * px);
}

// In millimetres the panel, the clipboard and the run's summary give the
// same figures 25.4 times larger, to a hundredth of a millimetre; choosing
// inches again shows the same run in inches.
TEST_F(DimensionsPanelTest, FiguresFollowTheChosenUnit) {
    open_plate();
    set_measured_scale();
    app->units = LengthUnit::millimetres;
    app->process_image();
    ASSERT_TRUE(prompts.shown().empty());
    // The status line's area is the panel's, in the same unit.
    const QRegularExpressionMatch area =
        QRegularExpression(R"(largest: Part 1, net area (\d+\.\d sq mm)$)")
            .match(status_line(*app));
    ASSERT_TRUE(area.hasMatch()) << status_line(*app).toStdString();
    EXPECT_TRUE(
        app->widgets().dimensions_text->toPlainText().contains("net area " + area.captured(1)));

    const QStringList mm = panel_lines();
    ASSERT_EQ(mm.size(), 3);
    EXPECT_TRUE(mm[0].contains(QRegularExpression(
        R"(^Part 1: \d+\.\d\d x \d+\.\d\d mm, net area \d+\.\d sq mm, 2 holes$)")))
        << mm[0].toStdString();
    const double px_mm = 25.4 / kPixelsPerInch;
    const cv::Rect2d outline = box_of(drawn[0]);
    const std::vector<double> part = numbers_in(mm[0]);
    ASSERT_EQ(part.size(), 5u);
    EXPECT_NEAR(part[1], outline.width * px_mm, 2 * px_mm);
    EXPECT_NEAR(part[2], outline.height * px_mm, 2 * px_mm);
    EXPECT_TRUE(mm[1].startsWith("Hole 1: ") && mm[1].contains(" mm at (")) << mm[1].toStdString();
    app->widgets().copy_dimensions_btn->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), app->widgets().dimensions_text->toPlainText());

    // The stored unit changes with a loaded record; the shown run follows.
    nlohmann::ordered_json inches = app->get_current_settings_dict();
    EXPECT_EQ(inches["units"], "mm");
    inches["units"] = "in";
    EXPECT_TRUE(app->apply_settings_dict(inches).empty());
    const QStringList in = panel_lines();
    ASSERT_EQ(in.size(), 3);
    EXPECT_TRUE(in[0].contains(" in, net area ")) << in[0].toStdString();
    for (int line = 0; line < 3; ++line) {
        const std::vector<double> a = numbers_in(mm[line]);
        const std::vector<double> b = numbers_in(in[line]);
        ASSERT_EQ(a.size(), b.size()) << line;
        // Lengths: the number, its width and height (or diameter) and place.
        for (std::size_t k = 1; k < a.size() && (line > 0 || k < 3); ++k)
            EXPECT_NEAR(a[k], b[k] * 25.4, 0.0005 * 25.4 + 0.005) << line << " " << k;
    }
}

// Another program stores a new multiplier or scale while a run is shown: the
// window takes it with its next save, and the panel then reads what Export
// writes at it (the plate's true size times the multipliers), never the
// figures of the scale before.
struct SavedElsewhere {
    const char* key;
    double value;
    double width_factor;  // of the true width and height
    double height_factor;
};

void PrintTo(const SavedElsewhere& c, std::ostream* out) { *out << c.key; }

class ScaleSavedElsewhere : public DimensionsPanelTest,
                            public ::testing::WithParamInterface<SavedElsewhere> {};

TEST_P(ScaleSavedElsewhere, MeasuresTheShownRunAgain) {
    const SavedElsewhere& c = GetParam();
    open_plate();
    set_measured_scale();
    app->process_image();
    ASSERT_TRUE(status_line(*app).startsWith("Processed: 1 part(s)"))
        << status_line(*app).toStdString();
    const double px = 1 / kPixelsPerInch;
    const cv::Rect2d outline = box_of(drawn[0]);
    ASSERT_NEAR(numbers_in(panel_lines()[0])[1], outline.width * px, 2 * px);

    nlohmann::ordered_json stored;
    std::ifstream(app->get_settings_file()) >> stored;
    stored[c.key] = c.value;
    std::ofstream(app->get_settings_file()) << stored.dump(2);
    ASSERT_TRUE(app->save_settings());

    const QStringList lines = panel_lines();
    ASSERT_FALSE(lines.isEmpty());
    const std::vector<double> part = numbers_in(lines[0]);
    ASSERT_EQ(part.size(), 5u) << lines.join('\n').toStdString();
    EXPECT_NEAR(part[1], outline.width * px * c.width_factor, 2 * px);
    EXPECT_NEAR(part[2], outline.height * px * c.height_factor, 2 * px);
    EXPECT_TRUE(app->result_current());
    EXPECT_TRUE(app->widgets().export_btn->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Changes, ScaleSavedElsewhere,
                         ::testing::Values(SavedElsewhere{"scale_multiplier", 0.5, 0.5, 0.5},
                                           SavedElsewhere{"y_multiplier", 0.8, 1.0, 0.8},
                                           SavedElsewhere{"pixels_per_inch", 240.0, 0.5, 0.5}),
                         [](const ::testing::TestParamInfo<SavedElsewhere>& info) {
                             return std::string(info.param.key);
                         });

TEST_F(DimensionsPanelTest, AnUnmeasuredScaleIsSaidToBeSo) {
    const struct {
        const char* name;
        bool measured;
    } cases[] = {{"built-in scale", false}, {"rectangle", true}};
    // The built-in case comes first: the rectangle's scale is stored and a
    // later start would read it back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        window.reset();
        open_plate();
        if (c.measured) set_measured_scale();
        app->process_image();
        const QStringList lines = panel_lines();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.front() == "(scale not calibrated)", !c.measured)
            << lines.front().toStdString();
        EXPECT_EQ(lines.filter("Part 1:").size(), 1);
        prompts.clear();
    }
}

TEST_F(DimensionsPanelTest, CopyPutsThePanelOnTheClipboard) {
    open_plate();
    set_measured_scale();
    app->process_image();
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(app->widgets().copy_dimensions_btn->isEnabled());
    app->widgets().copy_dimensions_btn->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), app->widgets().dimensions_text->toPlainText());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("Part 1: "));
    EXPECT_EQ(app->widgets().action_status->text(), "Dimensions copied to the clipboard");

    // A new current image withdraws the old figures.
    app->open_image_file(QString::fromStdString(*app->workspace().picture));
    EXPECT_TRUE(app->widgets().dimensions_text->toPlainText().isEmpty());
    EXPECT_FALSE(app->widgets().copy_dimensions_btn->isEnabled());
}

// The "Detected Edges" panel names each contour where it lies: "Part 1" by
// the outline's corner, "H1" and "H2" on the holes; the other panels carry
// no such marks.
TEST_F(DimensionsPanelTest, TheResultPictureNumbersTheContours) {
    open_plate();
    set_measured_scale();
    app->process_image();
    ASSERT_TRUE(app->processed_image.has_value());
    const cv::Mat picture = cv::imread(*app->processed_image);
    ASSERT_EQ(picture.rows, kResultPanelHeight);
    const int panel = picture.cols / 3;
    const double scale = static_cast<double>(kResultPanelHeight) / 400;

    // Label ink: strongly blue, unlike the grey photo and the green contours.
    const auto ink_near = [&](int panel_index, cv::Point2d at_pixels, int reach) {
        const cv::Point2d at = at_pixels * scale + cv::Point2d(panel_index * panel, 0);
        int count = 0;
        for (int y = std::max(0, int(at.y) - reach); y < std::min(picture.rows, int(at.y) + reach);
             ++y) {
            for (int x = std::max(0, int(at.x) - reach);
                 x < std::min(picture.cols, int(at.x) + reach); ++x) {
                const cv::Vec3b p = picture.at<cv::Vec3b>(y, x);
                if (p[0] > 150 && p[1] < 110 && p[2] < 60) ++count;
            }
        }
        return count;
    };
    const cv::Point2d hole = placement.to_pixels({DrawnPlate::kHoleX, DrawnPlate::kHoleY});
    const cv::Point2d slot = placement.to_pixels({DrawnPlate::kSlotX, DrawnPlate::kSlotY});
    const cv::Rect2d outline = box_of(drawn[0]);
    EXPECT_GT(ink_near(2, hole, 40), 30);
    EXPECT_GT(ink_near(2, slot, 40), 30);
    EXPECT_GT(ink_near(2, {outline.x + 30, outline.y - 5}, 60), 60);
    // Away from every label there is none.
    EXPECT_EQ(ink_near(2, {outline.x + outline.width - 20, outline.y + outline.height - 20}, 30),
              0);
    for (int other = 0; other < 2; ++other) {
        EXPECT_EQ(ink_near(other, hole, 40), 0);
        EXPECT_EQ(ink_near(other, slot, 40), 0);
    }
}

TEST(ContourLabels, FollowTheMeasuredNumbering) {
    // Two parts out of list order: the second contour is the first part.
    const SubpixelContourList contours = {
        {{300, 10}, {400, 10}, {400, 90}, {300, 90}},
        {{10, 10}, {200, 10}, {200, 90}, {10, 90}},
        {{40, 40}, {60, 40}, {60, 60}, {40, 60}},
    };
    MeasuredDimensions dimensions;
    PartDimensions first;
    first.outline.contour = 1;
    first.holes.resize(1);
    first.holes[0].figures.contour = 2;
    PartDimensions second;
    second.outline.contour = 0;
    dimensions.parts = {first, second};

    const std::vector<ContourLabel> labels = contour_labels(dimensions, contours);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].text, "Part 1");
    EXPECT_EQ(labels[0].at, cv::Point2d(10, 10));
    EXPECT_TRUE(labels[0].above);
    EXPECT_EQ(labels[1].text, "H1");
    EXPECT_EQ(labels[1].at, cv::Point2d(50, 50));
    EXPECT_FALSE(labels[1].above);
    EXPECT_EQ(labels[2].text, "Part 2");
    EXPECT_EQ(labels[2].at, cv::Point2d(300, 10));
}

// The run shows its picture before the slow write, but the file is whole
// before the run says it is done, and no box appears under the wait cursor.
TEST_F(DimensionsPanelTest, TheResultFileIsCompleteWhenTheRunReportsSuccess) {
    open_plate();
    set_measured_scale();
    std::vector<QString> boxes_under_wait_cursor;
    cv::Size file_size_at_success;
    bool success_seen = false;
    prompts.on_show = [&](const ScriptedPrompts::Shown& shown) {
        if (QApplication::overrideCursor() != nullptr)
            boxes_under_wait_cursor.push_back(shown.title);
    };
    // The run paints while it writes: the file is looked at as soon as the
    // status line says the run is done.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (success_seen || !status_line(*app).startsWith("Processed: ")) return;
        success_seen = true;
        if (app->processed_image) file_size_at_success = cv::imread(*app->processed_image).size();
    });
    watch.start(0);
    app->process_image();
    for (int i = 0; i < 50 && !success_seen; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    watch.stop();
    EXPECT_TRUE(prompts.shown().empty());
    ASSERT_TRUE(success_seen);
    EXPECT_EQ(file_size_at_success.height, kResultPanelHeight);
    EXPECT_EQ(file_size_at_success.width, 3 * (kResultPanelHeight * 720 / 400));
    EXPECT_TRUE(boxes_under_wait_cursor.empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(app->result_in_writing.empty());
    prompts.on_show = nullptr;
}

// When the file cannot be written the view goes back to what it showed, and
// the user is told; nothing waits with the wait cursor.
TEST_F(DimensionsPanelTest, AFailedWriteTakesTheShownResultBack) {
    open_plate();
    const QImage before = app->widgets().canvas->picture();
    ASSERT_FALSE(before.isNull());
    fs::remove_all(processed());
    app->process_image();
    EXPECT_EQ(prompts.last().kind, Kind::Error);
    EXPECT_EQ(prompts.last().title, "Processing Error");
    EXPECT_EQ(app->view_mode.get(), kLoadedImage);
    EXPECT_EQ(app->widgets().canvas->picture(), before);
    EXPECT_TRUE(app->result_in_writing.empty());
    EXPECT_FALSE(app->processed_image.has_value());
    EXPECT_TRUE(app->widgets().dimensions_text->toPlainText().isEmpty());
    EXPECT_EQ(app->widgets().action_status->text(), "Processing failed");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A hole too small for the density to show is not left out in silence: the
// panel and Copy Dimensions say where it is and what density would draw it.
TEST_F(DimensionsPanelTest, AHoleTooSmallToShowIsNamedInThePanel) {
    start(false);
    app->workspace().processor->threshold_method = "otsu";
    drawn.push_back(placement.to_pixels(inch_circle({0.5, 1.5}, 1.0 / 32)));
    const fs::path file = home.path() / "plate.png";
    cv::imwrite(file.string(), board_photo({720, 400}, drawn));
    app->open_image_file(QString::fromStdString(file.string()));
    prompts.clear();
    set_measured_scale();
    app->process_image();
    ASSERT_TRUE(prompts.shown().empty()) << prompts.last().title.toStdString();
    const QStringList lines = panel_lines();
    ASSERT_EQ(lines.size(), 4) << app->widgets().dimensions_text->toPlainText().toStdString();
    // The plate's own two holes are still listed, the small one after them.
    EXPECT_TRUE(lines[0].endsWith("2 holes")) << lines[0].toStdString();
    const QString& fine = lines[3];
    EXPECT_TRUE(fine.startsWith("Part 1: an opening about 0.0")) << fine.toStdString();
    EXPECT_TRUE(fine.contains("is too narrow to show at 120 px/inch and is not drawn; "))
        << fine.toStdString();
    EXPECT_TRUE(fine.endsWith(" px/inch would draw it")) << fine.toStdString();
    // Where it is, from the outline box's lower-left corner.
    const std::vector<double> figures = numbers_in(fine);
    ASSERT_EQ(figures.size(), 6u) << fine.toStdString();  // 1, width, x, y, 120, density
    const cv::Rect2d outline = box_of(drawn[0]);
    const cv::Point2d at = placement.to_pixels({0.5, 1.5});
    EXPECT_NEAR(figures[1], 1.0 / 32, 0.01);
    EXPECT_NEAR(figures[2], (at.x - outline.x) / kPixelsPerInch, 0.05);
    EXPECT_NEAR(figures[3], (outline.y + outline.height - at.y) / kPixelsPerInch, 0.05);
    EXPECT_GT(figures[5], 120);
    app->widgets().copy_dimensions_btn->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), app->widgets().dimensions_text->toPlainText());
    if (const char* folder = std::getenv("ORVELLE_SHOT_DIR")) {
        window->show();
        QApplication::processEvents();
        EXPECT_TRUE(window->grab().save(QString(folder) + "/panel_small_hole.png"));
    }
}

// The whole window after a run, as the user sees it: written to
// $ORVELLE_SHOT_DIR when set, for looking at. On a screen of 1280 x 800 or
// more (run under a real display for that), the window lies on it whole.
TEST_F(DimensionsPanelTest, TheWindowAfterARunFitsTheScreen) {
    open_plate();
    set_measured_scale();
    app->process_image();
    window->show();
    QApplication::processEvents();
    const QRect available = window->screen()->availableGeometry();
    if (available.width() >= 1280 && available.height() >= 800) {
        EXPECT_TRUE(available.contains(window->frameGeometry()))
            << window->frameGeometry().width() << " x " << window->frameGeometry().height();
    }
    EXPECT_GE(app->widgets().canvas->width(), std::min(CameraView::kWidth, available.width()) / 2);
    EXPECT_FALSE(app->widgets().dimensions_text->toPlainText().isEmpty());
    if (const char* folder = std::getenv("ORVELLE_SHOT_DIR")) {
        EXPECT_TRUE(window->grab().save(QString(folder) + "/main_after_run.png"));
        EXPECT_TRUE(
            window->screen()->grabWindow(0).save(QString(folder) + "/screen_after_run.png"));
    }
}

}  // namespace
}  // namespace orvelle::testing
