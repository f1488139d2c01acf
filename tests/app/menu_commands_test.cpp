// Every menu entry runs its own command: each shows a box or window of its own.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "fakes/app_fixture.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;

// Finds menu actions by their visible text, triggers them and checks the title of the first thing
// that appears. The lookup reads the window's menu bar, so each test calls start() first.
// Triggering runs the command to its end, so answers to its questions are queued beforehand. What
// came up is then gathered from the scripted prompts, a modal dialog or a new top-level window.
// The tests compare that title, the enabled state or the changed setting.
class MenuCommandsTest : public AppFixture {
  protected:
    // Both texts must match exactly, and the first match wins. Only direct entries of a menu are
    // searched, not those of a submenu. The result is nullptr when either text is absent, so
    // callers assert on it before use.
    QAction* entry(const QString& menu_title, const QString& text) {
        for (QAction* menu : window->menuBar()->actions()) {
            if (menu_text(menu) != menu_title) continue;
            for (QAction* action : menu->menu()->actions()) {
                if (menu_text(action) == text) return action;
            }
        }
        return nullptr;
    }

    // What the entry brought up first: a box's title, a modal dialog's or a
    // new window's title.
    QString first_thing_shown(QAction* action) {
        // Boxes recorded by an earlier call would otherwise be taken for the first one of this
        // trigger.
        prompts.clear();
        QString modal;
        QTimer closer;
        // A modal dialog runs its own event loop inside trigger(), so only a timer callback can
        // reach it while it is open. Without the close here, trigger() would wait for a user.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                // Later ticks and follow-up dialogs leave the first non-empty title in place.
                if (modal.isEmpty()) modal = dialog->windowTitle();
                dialog->close();
            }
        });
        closer.start(20);
        // Taken before the trigger, so windows that already exist, the main one included, do not
        // count as new.
        const QWidgetList before = QApplication::topLevelWidgets();
        action->trigger();
        closer.stop();
        QString window_title;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // A dialog the timer has closed may still exist as a widget, but it is hidden and so
            // is skipped.
            if (before.contains(widget) || !widget->isVisible()) continue;
            if (window_title.isEmpty()) window_title = widget->windowTitle();
            // Each new window is closed, even after a title is found, so none stays open into the
            // next entry's check.
            widget->close();
        }
        // A scripted prompt takes precedence over a modal dialog, and that over a plain window.
        // When nothing came up the result is an empty string.
        if (!prompts.shown().empty()) return prompts.shown().front().title;
        return modal.isEmpty() ? window_title : modal;
    }
};

// All rows run in order on one started app, so what one command leaves behind is there for the
// next. The row expecting "No Presets" comes after a preset save that was cancelled.
TEST_F(MenuCommandsTest, EachEntryRunsItsCommand) {
    start();
    // What is queued before the trigger: nothing, a "no" to a yes/no question, or a cancel.
    enum class Answer { None, No, Cancel };
    const struct {
        const char* menu;
        const char* text;
        Answer answer;
        // Null means the entry must be disabled; it is then not triggered.
        const char* shown;
    } entries[] = {
        {"File", "Open Image...", Answer::Cancel, "Open Image"},
        {"File", "Import Photo...", Answer::Cancel, "Import Photo"},
        {"Calibration", "Print Calibration Pattern (8.5×11)", Answer::No, "Pattern Generated"},
        {"Calibration", "Generate Checkerboard (11×17)", Answer::No, "Pattern Generated"},
        {"Calibration", "Generate Perspective Pattern (11×17)", Answer::No, "Pattern Generated"},
        {"Calibration", "Generate ChArUco Board (8.5×11)", Answer::No, "Pattern Generated"},
        {"Calibration", "Generate ChArUco Board (11×17)", Answer::No, "Pattern Generated"},
        {"Calibration", "Generate Grid Pattern (11×17)", Answer::No, "Pattern Generated"},
        {"Calibration", "Start Camera Calibration", Answer::No, "Start Calibration"},
        {"Calibration", "Run Camera Calibration", Answer::None, "Not Enough Images"},
        {"Calibration", "Calibrate Lens from Photos...", Answer::Cancel,
         "Choose Lens Calibration Photos"},
        {"Calibration", "Spatial Grid Calibration (Beta)", Answer::No,
         "Capture Calibration Grid (Beta)"},
        {"Calibration", "Clear Spatial Calibration (Beta)", Answer::None, "Not Calibrated"},
        {"Calibration", "Set Scale (Pixels to Inches)", Answer::None, "No Image"},
        {"Calibration", "Adjust Scale from DXF", Answer::None,
         "Scale Adjustment from Known Dimensions"},
        {"Calibration", "Set Scale Multiplier", Answer::None, "Set Scale Multiplier"},
        {"Calibration", "Adjust Y Multiplier", Answer::None, "Adjust Y Multiplier"},
        {"Calibration", "Setup Perspective Correction", Answer::None, "No Image"},
        {"Calibration", "Clear Perspective Correction", Answer::None, "No Perspective Set"},
        {"Calibration", "View Calibration Status", Answer::None, "Calibration Status"},
        {"Processing", "Processing Settings", Answer::None, "Processing Settings"},
        {"Processing", "Process Image", Answer::None, nullptr},  // no picture yet
        {"Presets", "Save Current as Default", Answer::None, "Saved"},
        {"Presets", "Save Current as New Preset...", Answer::Cancel, "Save Preset"},
        {"Presets", "Load / Manage Presets...", Answer::None, "No Presets"},
        {"Help", "Getting Started", Answer::None, "Getting Started - Orvelle"},
        {"Help", "Camera Calibration Guide", Answer::None, "Camera Calibration Guide"},
        {"Help", "Scale Calibration Guide", Answer::None, "Scale Calibration Guide"},
        {"Help", "Perspective Correction Guide", Answer::None, "Perspective Correction Guide"},
        {"Help", "Processing Settings Guide", Answer::None, "Processing Settings Guide"},
        {"Help", "Controls Reference", Answer::None, "Controls Reference"},
        {"Help", "Troubleshooting", Answer::None, "Troubleshooting Guide"},
        {"Help", "About", Answer::None, "About Orvelle"},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.text);
        QAction* action = entry(e.menu, e.text);
        ASSERT_NE(action, nullptr);
        if (e.answer == Answer::No) prompts.answer_yes_no(false);
        if (e.answer == Answer::Cancel) prompts.answer_cancel();
        if (e.shown == nullptr) {
            EXPECT_FALSE(action->isEnabled());
            continue;
        }
        EXPECT_EQ(first_thing_shown(action), e.shown);
        // An answer left over means the command never asked its question, and it could be taken by
        // a later row.
        EXPECT_TRUE(prompts.all_answers_used());
    }
}

// Process Image is offered once there is a picture, from the menu as from
// the button, and then runs.
TEST_F(MenuCommandsTest, ProcessImageWaitsForAPicture) {
    start(false);
    QAction* action = entry("Processing", "Process Image");
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->isEnabled());
    EXPECT_FALSE(app->widgets().process_btn->isEnabled());
    const fs::path file = home.path() / "board.png";
    // cv::Mat takes rows first, so the picture is 400 wide and 300 high. The dark rectangle covers
    // x 120 to 269 and y 90 to 189, clear of every border, which gives one part without holes.
    cv::Mat photo(300, 400, CV_8UC3, cv::Scalar::all(220));
    cv::rectangle(photo, cv::Rect(120, 90, 150, 100), cv::Scalar::all(30), cv::FILLED);
    ASSERT_TRUE(cv::imwrite(file.string(), photo));
    app->open_image_file(QString::fromStdString(file.string()));
    EXPECT_TRUE(action->isEnabled());
    EXPECT_TRUE(app->widgets().process_btn->isEnabled());
    // A run that succeeds says so in the status line, without a box.
    EXPECT_EQ(first_thing_shown(action), "");
    // Read straight after the trigger, so the run has to be finished by the time trigger()
    // returns.
    EXPECT_TRUE(status_line(*app).startsWith("Processed: 1 part(s), 0 hole(s)"))
        << status_line(*app).toStdString();
    ASSERT_TRUE(app->workspace().contours.has_value());
    EXPECT_EQ(app->workspace().processor->last_outer_count, 1);
}

// The two check entries change their setting; only Skip Dialogs is saved.
TEST_F(MenuCommandsTest, CheckEntriesSetTheirSettings) {
    start();
    QAction* lens = entry("Calibration", "Apply Lens Correction to Loaded Images");
    QAction* skip = entry("Processing", "Skip Dialogs (auto-open folder, no confirmations)");
    ASSERT_TRUE(lens && skip);
    lens->trigger();
    EXPECT_TRUE(app->apply_lens_correction_to_loaded.get());
    // Checked between the two triggers, so an entry wired to the other's setting would show.
    EXPECT_FALSE(app->skip_dialogs.get());
    skip->trigger();
    EXPECT_TRUE(app->skip_dialogs.get());
    // Checked before the restart, so a file that was never written is told apart from one that is
    // not read back.
    EXPECT_TRUE(std::filesystem::exists(app->get_app_prefs_file()));
    restart();
    // Both settings were on before the restart, so the difference now comes from what was saved.
    EXPECT_TRUE(app->skip_dialogs.get());
    EXPECT_FALSE(app->apply_lens_correction_to_loaded.get());
}

}  // namespace
}  // namespace orvelle::testing
