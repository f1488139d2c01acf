// A lens calibration whose own quality report warns stays in sight in the
// window: the status bar says so while it is in force, and the figures of
// a picture made through it carry the note.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <opencv2/imgcodecs.hpp>

#include "../calibration/lens_records.h"
#include "../processing/board_photo.h"
#include "processing/command_fixture.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;

struct WindowLens {
    const char* name;
    int views;
    std::optional<double> remaining_error;
    std::string note;  // empty for a lens without warnings
};

class LensWarningsInTheWindow : public CommandFixture,
                                public ::testing::WithParamInterface<WindowLens> {};

TEST_P(LensWarningsInTheWindow, StatusBarAndDimensionsCarryTheNote) {
    const WindowLens& c = GetParam();
    ASSERT_TRUE(store_lens(working() / "config", recorded_quality(c.views, c.remaining_error)));
    start(false);
    ASSERT_TRUE(app->workspace().lens->is_calibrated());
    app->workspace().processor->threshold_method = "otsu";
    const cv::Point2d at{150.4, 120.7};
    const fs::path photo = home.path() / "plate.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), board_photo({800, 600}, {{at, at + cv::Point2d(400, 0),
                                                                      at + cv::Point2d(400, 200),
                                                                      at + cv::Point2d(0, 200)}})));
    prompts.answer_file(QString::fromStdString(photo.string()));
    app->import_photo();
    app->skip_dialogs.set(true);
    app->process_image();
    ASSERT_TRUE(app->workspace().figures.has_value());
    const QString panel = app->widgets().dimensions_text->toPlainText();
    const QString status = app->widgets().lens_status->text();
    if (c.note.empty()) {
        EXPECT_EQ(status, "Lens: corrected");
        EXPECT_FALSE(panel.contains("lens")) << panel.toStdString();
        return;
    }
    const QString note = QString::fromStdString("(⚠ lens in doubt: " + c.note + ")");
    EXPECT_EQ(status, "Lens: corrected " + note);
    // Among the remarks above the figures, before the first part.
    const qsizetype at_note = panel.indexOf(note);
    EXPECT_GE(at_note, 0) << panel.toStdString();
    EXPECT_LT(at_note, panel.indexOf("Part")) << panel.toStdString();
    EXPECT_TRUE(app->widgets().action_status->text().endsWith(note))
        << app->widgets().action_status->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lenses, LensWarningsInTheWindow,
                         ::testing::Values(WindowLens{"few_views", 5, 0.1, "only 5 photographs"},
                                           WindowLens{"large_remaining_error", 12, 0.93,
                                                      "remaining error 0.93 px"},
                                           WindowLens{"sound", 12, 0.1, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvelle::testing
