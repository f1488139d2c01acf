// The window around the commands: keys, mnemonics, tooltips, the status bar,
// Open Recent, dropped files, the view's size and where windows open.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <set>

#include "app/camera_view.h"
#include "app/window_placement.h"
#include "fakes/app_fixture.h"
#include "gui/rectangle_dimensions_dialog.h"
#include "support/json_store.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Kind = ScriptedPrompts::Kind;

// Adds files under the fixture's temporary home and shortcuts for user actions. config() and
// write_image() need just the home folder, so a test may prepare files before start(). The other
// helpers use app or window and are called after it.
class WindowShellTest : public AppFixture {
  protected:
    fs::path config() const { return home.path() / "Documents" / "Orvelle" / "config"; }

    // A small readable picture in the home folder.
    QString write_image(const std::string& name) {
        const fs::path path = home.path() / name;
        // cv::Mat takes rows first, so the picture is 80 wide and 60 high. It is one even grey,
        // and LastActionIsReported relies on there being no outline to find.
        cv::imwrite(path.string(), cv::Mat(60, 80, CV_8UC3, cv::Scalar(200, 200, 200)));
        return QString::fromStdString(path.string());
    }

    // Opens the file as the user would and clears whatever it showed.
    void open(const QString& path) {
        app->open_image_file(path);
        // Later checks on prompts then see just what came after the file was opened.
        prompts.clear();
    }

    // The menu is filled anew before it is read, so the texts reflect the list as it is now, not
    // as it was at an earlier call.
    QStringList recent_entries() {
        app->fill_recent_menu();
        QStringList texts;
        for (QAction* action : app->widgets().recent_menu->actions()) texts << menu_text(action);
        return texts;
    }

    // Presses the key on the main window, as focused on its menu bar.
    void press(const QKeySequence& keys) {
        // Shortcuts go to the active window, so the main window is activated before each key.
        window->activateWindow();
        QTest::keySequence(window.get(), keys);
    }
};

// ----- keyboard -----

TEST_F(WindowShellTest, EachMainActionHasItsKeys) {
    start(false);
    // Actions with the same text add to one list, so a second "Exit" with its own key would break
    // the exact comparison. A missing action yields an empty list and fails the same way.
    std::map<QString, QStringList> keys_of;
    for (QAction* action : window->findChildren<QAction*>()) {
        for (const QKeySequence& keys : action->shortcuts()) {
            keys_of[menu_text(action)] << keys.toString();
        }
    }
    EXPECT_EQ(keys_of["Open Image..."], QStringList({"Ctrl+O"}));
    EXPECT_EQ(keys_of["Import Photo..."], QStringList({"Ctrl+I"}));
    // The order counts: the first shortcut of an action is its primary one, which menus show
    // beside the entry.
    EXPECT_EQ(keys_of["Capture Image"], QStringList({"Space", "F5"}));
    EXPECT_EQ(keys_of["Process Image"], QStringList({"Ctrl+P"}));
    EXPECT_EQ(keys_of["Export to DXF"], QStringList({"Ctrl+E"}));
    EXPECT_EQ(keys_of["Getting Started"], QStringList({"F1"}));
    EXPECT_EQ(keys_of["Exit"], QStringList({"Ctrl+Q"}));
    EXPECT_EQ(keys_of["Reset Zoom"], QStringList({"0", "Ctrl+0"}));
}

TEST_F(WindowShellTest, NoKeySequenceBelongsToTwoActions) {
    start(false);
    std::map<QString, QString> owner;
    for (QAction* action : window->findChildren<QAction*>()) {
        for (const QKeySequence& keys : action->shortcuts()) {
            // emplace() leaves an existing entry alone and returns it, so on a clash the message
            // can name the first owner as well as the second.
            const auto [at, added] = owner.emplace(keys.toString(), menu_text(action));
            EXPECT_TRUE(added) << keys.toString().toStdString() << " runs both "
                               << at->second.toStdString() << " and "
                               << menu_text(action).toStdString();
        }
    }
    // Without a lower bound the loop would also pass if no action or no shortcut were found.
    EXPECT_GE(owner.size(), 9u);
}

// Every menu title and entry has a mnemonic, and no two in the same menu
// (or on the menu bar) share one: Alt and the letter always reach one entry.
TEST_F(WindowShellTest, MnemonicsAreThereAndUniquePerMenu) {
    start(false);
    const auto check_unique = [](const QList<QAction*>& actions, const QString& where) {
        // Fresh for each call, so the same letter may be used again in another menu.
        std::map<QString, QString> taken;
        for (QAction* action : actions) {
            if (action->isSeparator()) continue;
            // The letter after the ampersand becomes an Alt sequence: "&File" gives Alt+F. Text
            // without one gives an empty sequence.
            const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
            EXPECT_FALSE(mnemonic.isEmpty())
                << where.toStdString() << ": " << action->text().toStdString();
            // Already reported above. Going on would make two entries without a mnemonic look as
            // if they shared one.
            if (mnemonic.isEmpty()) continue;
            const auto [at, added] = taken.emplace(mnemonic.toString(), action->text());
            EXPECT_TRUE(added) << where.toStdString() << ": " << action->text().toStdString()
                               << " and " << at->second.toStdString() << " share "
                               << mnemonic.toString().toStdString();
        }
    };
    check_unique(window->menuBar()->actions(), "menu bar");
    for (QAction* title : window->menuBar()->actions()) {
        // title->menu() is used unchecked, so each title on the menu bar has to open a menu. A
        // plain action there would crash this test.
        check_unique(title->menu()->actions(), menu_text(title));
        // Each menu as it drops down, for looking at.
        if (const char* folder = std::getenv("ORVELLE_SHOT_DIR")) {
            QMenu* menu = title->menu();
            // The menu has not been popped up, so it is given its full size before it is drawn.
            menu->adjustSize();
            EXPECT_TRUE(menu->grab().save(QString(folder) + "/menu_" + menu_text(title) + ".png"));
        }
    }
}

// The keys reach the commands: each brings up what its command shows first.
TEST_F(WindowShellTest, KeysRunTheirCommands) {
    start(false);
    window->show();
    // Key events need a window that is really on the screen, so the test stops here if it does not
    // appear.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    prompts.clear();  // the start's "Camera Error"

    // The answer is set before the key is pressed, because the command asks for a file while the
    // key is being handled.
    prompts.answer_cancel();
    press(QKeySequence(Qt::CTRL | Qt::Key_O));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().kind, Kind::OpenFile);

    // Nothing to process before a picture: the entry and its key are off.
    prompts.clear();
    press(QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_TRUE(prompts.shown().empty());

    // Without a camera the capture button is disabled, and so is its key.
    prompts.clear();
    // Both keys of the capture action are tried, and neither may bring up a message.
    press(QKeySequence(Qt::Key_F5));
    press(QKeySequence(Qt::Key_Space));
    EXPECT_TRUE(prompts.shown().empty());
    // Nothing to export before a run: the entry and its key are off.
    press(QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_TRUE(prompts.shown().empty());

    // The help window is recognised as the visible top-level widget that was not there before the
    // key, so the list has to be taken first.
    const QWidgetList before = QApplication::topLevelWidgets();
    press(QKeySequence(Qt::Key_F1));
    QWidget* help = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!before.contains(widget) && widget->isVisible()) help = widget;
    }
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), "Getting Started - Orvelle");
    help->close();
}

TEST_F(WindowShellTest, SpaceCapturesWithACameraAndZeroResetsTheZoom) {
    start();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    press(QKeySequence(Qt::Key_Space));
    // The prompts were not cleared after start(), so a count of one also shows that starting with
    // a camera brings up no message.
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().title, "Success");
    ASSERT_TRUE(app->workspace().picture.has_value());

    app->view_mode.set(kLoadedImage);
    app->on_view_mode_change();
    // The wheel turns away from the view's centre, by 240, which is two notches of 120 each.
    app->on_mouse_wheel(100, 100, 240);
    ASSERT_GT(app->zoom_level, 1.0);
    press(QKeySequence(Qt::Key_0));
    EXPECT_EQ(app->zoom_level, 1.0);
    // Zoomed in once more, or Ctrl+0 would have nothing to undo and its check would pass on the
    // reset made by the plain 0.
    app->on_mouse_wheel(100, 100, 240);
    press(QKeySequence(Qt::CTRL | Qt::Key_0));
    EXPECT_EQ(app->zoom_level, 1.0);
    EXPECT_EQ(app->pan_x, 0.0);
    EXPECT_EQ(app->pan_y, 0.0);
}

// Return presses OK (whose checks still run) and Escape cancels.
TEST_F(WindowShellTest, ReturnConfirmsAndEscapeCancelsTheDimensionsDialog) {
    // The dialog is tested without the application, so it gets its own prompts rather than the
    // fixture's.
    ScriptedPrompts local;
    // Each case gives the text typed as width, the key pressed, whether ask() returns a size and
    // how many message boxes appear.
    const struct {
        QString width;
        int key;
        bool answered;
        int boxes;
    } cases[] = {
        {"5", Qt::Key_Return, true, 0},
        {"5", Qt::Key_Enter, true, 0},
        {"5", Qt::Key_Escape, false, 0},
        {"x", Qt::Key_Return, false, 1},  // refused: the dialog stays and says why
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width.toStdString() + " key " + std::to_string(c.key));
        local.clear();
        RectangleDimensionsDialog dialog(nullptr, local, "Width:", "Height:");
        std::optional<RectangleSize> answer;
        bool still_open = false;
        // ask() blocks until the dialog closes, so the typing is queued beforehand and runs inside
        // the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            const QList<QLineEdit*> entries = dialog.findChildren<QLineEdit*>();
            entries[0]->setText(c.width);
            entries[1]->setText("3");
            QTest::keyClick(entries[1], static_cast<Qt::Key>(c.key));
            // Read before reject(), which would hide the dialog in any case. A refused entry
            // leaves it open, and without the reject() ask() would not return and the test would
            // hang.
            still_open = dialog.isVisible();
            if (still_open) dialog.reject();
        });
        answer = dialog.ask();
        // For "x" with Return the check shows one box, the dialog is still visible, reject()
        // closes it and ask() returns nothing.
        EXPECT_EQ(answer.has_value(), c.answered);
        if (answer) {
            EXPECT_EQ(answer->width, 5.0);
            EXPECT_EQ(answer->height, 3.0);
        }
        EXPECT_EQ(static_cast<int>(local.shown().size()), c.boxes);
        // In these cases a box appears exactly when the entry was refused, so the expected number
        // of boxes also tells whether the dialog stayed open.
        EXPECT_EQ(still_open, c.boxes > 0);
    }
}

// ----- tooltips -----

TEST_F(WindowShellTest, EveryPanelControlSaysWhatItDoes) {
    start(false);
    QWidget* panel = app->widgets().control_scroll->widget();
    int controls = 0;
    // Counts as well as checks, so that the total at the end can show the searches found
    // something. A tooltip of blanks counts as missing.
    const auto check = [&](QWidget* widget, const QString& name) {
        ++controls;
        EXPECT_FALSE(widget->toolTip().trimmed().isEmpty()) << name.toStdString();
    };
    // The base class takes in push buttons, check boxes and radio buttons alike.
    for (QAbstractButton* button : panel->findChildren<QAbstractButton*>()) {
        check(button, button->text());
    }
    // The panel's own sliders; scroll bars are no controls.
    for (QSlider* slider : panel->findChildren<QSlider*>()) {
        check(slider, slider->objectName() + " slider");
        // The range is named in the tip.
        EXPECT_TRUE(slider->toolTip().contains(QString::number(slider->maximum())) ||
                    slider->toolTip().contains(QString::number(slider->maximum() / 100.0, 'f', 1)))
            << slider->toolTip().toStdString();
    }
    for (QComboBox* box : panel->findChildren<QComboBox*>()) check(box, "camera list");
    for (QPlainTextEdit* text : panel->findChildren<QPlainTextEdit*>()) check(text, "dimensions");
    // The view choices are reached through their button group, so they are checked wherever they
    // sit in the window.
    for (QAbstractButton* radio : app->widgets().view_selector->buttons())
        check(radio, radio->text());
    // Guards against a pass on an empty panel, where none of the loops would check a thing.
    EXPECT_GE(controls, 15);
}

// ----- status bar -----

TEST_F(WindowShellTest, StatusBarNamesTheScaleAndWhereItCameFrom) {
    start(false);
    EXPECT_EQ(app->widgets().scale_status->text(),
              "Scale: 100.00 px/inch (default, not calibrated)");
    EXPECT_EQ(app->widgets().lens_status->text(), "Lens: not calibrated");
    EXPECT_EQ(app->widgets().perspective_status->text(), "Perspective: off");
    // A child of a hidden window counts as not visible, and this test does not show the window.
    // The bar's visibility therefore matters just when the window itself is visible.
    EXPECT_TRUE(window->statusBar()->isVisible() || !window->isVisible());

    // 500 x 300 pixels for 4 x 2.5 inches: X and Y differ.
    prompts.allow_messages = true;
    // The long side gives 500 / 4 = 125 pixels per inch across, the short one 300 / 2.5 = 120
    // down. Two different figures make the status bar print both.
    app->apply_scale({{100, 100}, {600, 100}, {600, 400}, {100, 400}}, 4, 2.5);
    EXPECT_EQ(app->widgets().scale_status->text(), "Scale: 125.00 x 120.00 px/inch (rectangle)");

    app->apply_perspective({{0, 0}, {500, 0}, {500, 300}, {0, 300}}, 5, 3);
    EXPECT_TRUE(app->widgets().scale_status->text().endsWith("px/inch (perspective)"))
        << app->widgets().scale_status->text().toStdString();
    EXPECT_EQ(app->widgets().perspective_status->text(), "Perspective: on");

    // A restart keeps the scale and where it came from.
    const QString before = app->widgets().scale_status->text();
    restart();
    EXPECT_EQ(app->widgets().scale_status->text(), before);

    // The perspective's scale holds for nothing once the warp is gone.
    app->clear_perspective_correction();
    // Clearing falls back to the default scale, not to the 125 x 120 of the rectangle set before
    // the perspective.
    EXPECT_EQ(app->widgets().perspective_status->text(), "Perspective: off");
    EXPECT_TRUE(app->widgets().scale_status->text().endsWith("px/inch (default, not calibrated)"));
}

// The calibration status report's scale line and the panel's label, as a
// user sets the scale one way after another.
TEST_F(WindowShellTest, CalibrationStatusCountsOnlyAMeasuredScaleAndNamesItsSource) {
    start(false);
    // Folds two facts into one string: the report's line that starts with "Scale:", and " | asks"
    // if the report also advises setting a scale. A report without such a line reads "(none)", so
    // the comparison fails with a clear text instead of reading past the end.
    const auto report_scale_line = [&] {
        app->show_calibration_status();
        const QStringList lines = prompts.last().text.split('\n');
        const auto found = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith("Scale:");
        });
        const bool asks = prompts.last().text.contains("Set scale using a reference object.");
        return (found == lines.end() ? QString("(none)") : *found) + (asks ? " | asks" : "");
    };
    EXPECT_EQ(report_scale_line(), "Scale: NOT calibrated ✗ (default) | asks");
    EXPECT_EQ(app->widgets().scale_status_label->text(), "Scale: ✗ Not Calibrated");

    app->apply_scale({{100, 100}, {600, 100}, {600, 400}, {100, 400}}, 4, 2.5);
    EXPECT_EQ(report_scale_line(), "Scale: SET ✓ (rectangle)");
    EXPECT_EQ(app->widgets().scale_status_label->text(), "Scale: ✓ Set (X/Y)");

    // The perspective's own density is the built-in figure, yet measured.
    app->apply_perspective({{0, 0}, {500, 0}, {500, 300}, {0, 300}}, 5, 3);
    // 500 / 5 and 300 / 3 both give 100, the same as the default. The number cannot tell the two
    // apart, so the report has to go by the recorded source.
    ASSERT_EQ(app->workspace().processor->pixels_per_inch, 100.0);
    EXPECT_EQ(report_scale_line(), "Scale: SET ✓ (perspective)");
    restart();
    EXPECT_EQ(report_scale_line(), "Scale: SET ✓ (perspective)");
    EXPECT_EQ(app->widgets().scale_status_label->text(), "Scale: ✓ Set (Perspective)");

    app->clear_perspective_correction();
    EXPECT_EQ(report_scale_line(), "Scale: NOT calibrated ✗ (default) | asks");
    // The cleared state must be stored as well, or the restart would bring the perspective back.
    restart();
    EXPECT_EQ(report_scale_line(), "Scale: NOT calibrated ✗ (default) | asks");
    EXPECT_EQ(app->widgets().scale_status_label->text(), "Scale: ✗ Not Calibrated");
}

TEST_F(WindowShellTest, AStoredScaleOfUnknownOriginReadsAsSaved) {
    start(false);
    // Set on the processor directly and not through apply_scale(), so no calibration takes place
    // that could name a source.
    app->workspace().processor->set_scale(93.0);
    app->save_settings();
    // Preferences of an earlier version, which did not say where scales came from.
    fs::remove(config() / "app_prefs.json");
    restart();
    // The 93 survives the removal of the preferences, so the scale is stored apart from the note
    // of where it came from.
    EXPECT_EQ(app->widgets().scale_status->text(), "Scale: 93.00 px/inch (saved settings)");
}

TEST_F(WindowShellTest, AStoredBuiltInScaleStillReadsAsDefault) {
    start(false);
    // Saved on purpose: the restart then finds a stored scale, but one equal to the built-in 100,
    // and must not call it "saved settings".
    app->save_settings();
    restart();
    EXPECT_EQ(app->widgets().scale_status->text(),
              "Scale: 100.00 px/inch (default, not calibrated)");
}

TEST_F(WindowShellTest, ALoadedPresetNamesItselfAsTheSource) {
    start(false);
    nlohmann::ordered_json presets = nlohmann::ordered_json::object();
    // The preset is a full copy of the current settings with just the scale changed, so the 87.50
    // shown at the end can come from nowhere else.
    presets["Bench"] = app->get_current_settings_dict();
    presets["Bench"]["pixels_per_inch"] = 87.5;
    ASSERT_TRUE(app->save_presets(presets));
    // Queued before the preset window opens, so the click happens whether manage_presets() blocks
    // in its own event loop or returns at once.
    QTimer::singleShot(0, [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // Looks for the preset window among all top-level widgets: visible, titled and holding
            // a list. The others are passed over.
            if (!top->isVisible() || top->windowTitle().isEmpty()) continue;
            auto* list = top->findChild<QAbstractItemView*>();
            if (list == nullptr) continue;
            // Row 0 is "Bench", the one preset in the object saved above. It has to be selected
            // before the button is clicked.
            list->setCurrentIndex(list->model()->index(0, 0));
            for (QPushButton* button : top->findChildren<QPushButton*>()) {
                if (button->text() == "Load Selected") button->click();
            }
        }
    });
    app->manage_presets();
    // Keeps handling events and compares again until the text arrives, in case the click is still
    // waiting in the queue.
    QTRY_COMPARE(app->widgets().scale_status->text(), QString("Scale: 87.50 px/inch (preset)"));
}

TEST_F(WindowShellTest, LastActionIsReported) {
    start(false);
    EXPECT_EQ(app->widgets().action_status->text(), "Ready");
    open(write_image("first.png"));
    EXPECT_EQ(app->widgets().action_status->text(),
              "Image loaded: first.png; you can now process it, or use it for scale or "
              "perspective calibration");
    app->process_image();  // a plain grey picture has no part
    // open() cleared the prompts, so this message comes from process_image().
    EXPECT_EQ(prompts.last().title, "No Contours");
    EXPECT_EQ(app->widgets().action_status->text(), "No part detected");
}

// ----- Open Recent -----

TEST_F(WindowShellTest, OpenRecentListsTheLastEightNewestFirst) {
    start(false);
    // An empty list still shows one entry, which says so, instead of an empty menu.
    EXPECT_EQ(recent_entries(), QStringList({"No recent images"}));
    QStringList paths;
    for (int i = 0; i < 10; ++i) paths << write_image("picture" + std::to_string(i) + ".png");
    for (const QString& path : paths) open(path);
    open(paths[4]);  // opened again: moves to the top, no second entry

    const QStringList entries = recent_entries();
    // Ten files opened in order leave 9 down to 2. Opening 4 again moves it up, giving 4, 9, 8, 7,
    // 6, 5, 3, 2, so 3 and 2 end at positions 6 and 7, and 0 and 1 have dropped out.
    ASSERT_EQ(entries.size(), 8);
    // Just the end of each entry is compared, so anything the menu puts before the path does not
    // matter.
    EXPECT_TRUE(entries[0].endsWith(paths[4])) << entries[0].toStdString();
    EXPECT_TRUE(entries[1].endsWith(paths[9]));
    EXPECT_TRUE(entries[6].endsWith(paths[3]));
    EXPECT_TRUE(entries[7].endsWith(paths[2]));
    for (const QString& gone : {paths[0], paths[1]}) {
        for (const QString& entry : entries) EXPECT_FALSE(entry.endsWith(gone));
    }
}

TEST_F(WindowShellTest, RecentImagesSurviveARestartAndMissingOnesAreDisabled) {
    start(false);
    const QString kept = write_image("kept.png");
    const QString removed = write_image("removed.png");
    open(kept);
    open(removed);
    // Read straight from the disk with no save asked for in this test: opening a picture has to
    // store the list by itself.
    const nlohmann::ordered_json prefs = read_json_store(config() / "app_prefs.json");
    ASSERT_TRUE(prefs.contains("recent_images"));
    EXPECT_EQ(prefs["recent_images"].size(), 2u);

    // Removed between the two runs, so the stored list names a file that no longer exists.
    fs::remove(removed.toStdString());
    restart();
    app->fill_recent_menu();
    const QList<QAction*> entries = app->widgets().recent_menu->actions();
    ASSERT_EQ(entries.size(), 2);
    // The newest comes first, so the removed picture leads the list. It keeps its place and is
    // merely disabled, not dropped.
    EXPECT_TRUE(menu_text(entries[0]).endsWith(removed));
    EXPECT_FALSE(entries[0]->isEnabled());
    EXPECT_TRUE(menu_text(entries[1]).endsWith(kept));
    ASSERT_TRUE(entries[1]->isEnabled());

    // Works like a click on the entry, and must lead to the same state as opening the file by
    // hand: picture, view mode and status line.
    entries[1]->trigger();
    EXPECT_EQ(app->workspace().picture, kept.toStdString());
    EXPECT_EQ(app->view_mode.get(), kLoadedImage);
    EXPECT_TRUE(status_line(*app).startsWith("Image loaded: " + QFileInfo(kept).fileName()));
}

TEST_F(WindowShellTest, AMalformedRecentListIsIgnoredNotFatal) {
    // Written before start(), which reads the preferences. The folder has to be made here, as the
    // application has not run yet.
    fs::create_directories(config());
    // The unnamed stream closes at the end of this statement, so the text is on the disk before
    // the application reads it.
    std::ofstream(config() / "app_prefs.json")
        << R"({"skip_dialogs": true, "recent_images": [3, "", "a.png", "a.png", null, "b.png"]})";
    start(false);
    // The bad list must not cost the other preferences in the same file.
    EXPECT_TRUE(app->skip_dialogs.get());
    // The 3 and the null are not strings, "" is empty and the second "a.png" is a repeat, which
    // leaves two. Neither file exists, so loading the list does not depend on that.
    EXPECT_EQ(app->recent_images.paths(), std::vector<std::string>({"a.png", "b.png"}));
}

// ----- dropping a file -----

TEST_F(WindowShellTest, DroppingAnImageOpensItAndOtherDropsAreRefused) {
    start(false);
    window->show();
    prompts.clear();  // the start's "Camera Error"
    // Plays a drag in its two steps. As in a real one, the drop follows just when the window
    // accepted the drag on entering, so a refusal at either step returns false.
    const auto drop = [this](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        // The events go to the main window, so the point over the view is given in the window's
        // coordinates.
        const QPoint at = app->widgets().canvas->mapTo(window.get(), QPoint(50, 50));
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &dropped);
        return dropped.isAccepted();
    };
    const QString image = write_image("dropped.png");
    const QString text = QString::fromStdString((home.path() / "notes.txt").string());
    std::ofstream(text.toStdString()) << "not a picture";

    EXPECT_FALSE(drop({QUrl::fromLocalFile(text)}));
    EXPECT_FALSE(drop({QUrl("https://example.com/part.png")}));
    // The picture alone would be accepted, so it is the number of files that is refused here.
    EXPECT_FALSE(drop({QUrl::fromLocalFile(image), QUrl::fromLocalFile(image)}));
    // The refusals must leave no trace: no picture and, below, no message box.
    EXPECT_FALSE(app->workspace().picture.has_value());
    EXPECT_TRUE(prompts.shown().empty());

    ASSERT_TRUE(drop({QUrl::fromLocalFile(image)}));
    EXPECT_EQ(app->workspace().picture, image.toStdString());
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_EQ(status_line(*app),
              "Image loaded: dropped.png; you can now process it, or use it for scale or "
              "perspective calibration");
    EXPECT_TRUE(recent_entries().front().endsWith(image));
}

// ----- no camera, screen, placing -----

TEST_F(WindowShellTest, WithoutACameraTheViewSaysWhereToStart) {
    start(false);
    EXPECT_EQ(app->widgets().canvas->message(),
              "No camera. File > Import Photo... to work on a photo");
    // The message from the start is left uncleared here because it is what this test reads.
    EXPECT_EQ(prompts.last().title, "Camera Error");
    EXPECT_EQ(prompts.last().text,
              "Could not access any camera.\n\nMake sure a camera is connected.");
    open(write_image("photo.png"));
    // The hint gives way once there is a picture to show.
    EXPECT_TRUE(app->widgets().canvas->message().isEmpty());
    EXPECT_FALSE(app->widgets().canvas->picture().isNull());
}

TEST_F(WindowShellTest, StartWithoutCameraShot) {
    start(false);
    window->show();
    QApplication::processEvents();
    const QRect available = window->screen()->availableGeometry();
    // On a smaller screen the window may be unable to shrink enough to fit, so its position is
    // checked just from this size up.
    if (available.width() >= 1280 && available.height() >= 800) {
        EXPECT_TRUE(available.contains(window->frameGeometry()));
    }
    if (const char* folder = std::getenv("ORVELLE_SHOT_DIR")) {
        EXPECT_TRUE(window->grab().save(QString(folder) + "/main_no_camera.png"));
    }
    EXPECT_EQ(app->widgets().canvas->message(),
              "No camera. File > Import Photo... to work on a photo");
}

TEST_F(WindowShellTest, WithACameraThereIsNoHint) {
    start();
    EXPECT_TRUE(app->widgets().canvas->message().isEmpty());
}

TEST(ViewSize, KeepsItsUsualSizeUnlessTheScreenIsSmaller) {
    const QSize around(360, 150);
    // The view gets the screen less what lies around it, at most 800 x 600 and at least 200 x 150.
    // 800 x 600 leaves 800 - 360 = 440 by 600 - 150 = 450. 320 x 240 would leave -40 x 90, so the
    // lower limit applies, and 1160 x 750 leaves exactly the usual size.
    const struct {
        QSize screen;
        QSize view;
    } cases[] = {
        {{1920, 1080}, {800, 600}}, {{1280, 800}, {800, 600}}, {{800, 600}, {440, 450}},
        {{640, 480}, {280, 330}},   {{1024, 560}, {664, 410}}, {{320, 240}, {200, 150}},
        {{1160, 750}, {800, 600}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CameraView::minimum_for_screen(c.screen, around), c.view)
            << c.screen.width() << " x " << c.screen.height();
    }
}

TEST(WindowPlacement, FirstSizeFitsAndWindowsAreCentred) {
    const QSize smallest(1162, 738);
    // The width of 1200 fits into 1264 and stays. The height of 925 does not fit into 760 and
    // comes down to the smallest one, 738, not to 760.
    EXPECT_EQ(first_window_size({1200, 925}, {1264, 760}, smallest), QSize(1200, 738));
    EXPECT_EQ(first_window_size({1200, 925}, {1904, 1040}, smallest), QSize(1200, 925));
    // When even the smallest size exceeds the screen, it wins over the screen.
    EXPECT_EQ(first_window_size({1200, 925}, {784, 560}, smallest), smallest);
    // Half of the room left over goes on each side: 100 + (1000 - 400) / 2 = 400 and 50 + (800 -
    // 300) / 2 = 300.
    EXPECT_EQ(centred_on(QRect(100, 50, 1000, 800), QSize(400, 300)), QPoint(400, 300));
    // Something wider than its surroundings gets a negative offset, (500 - 600) / 2 = -50.
    // Centring does not pull it back onto the screen; that is the task of kept_on_screen().
    EXPECT_EQ(centred_on(QRect(0, 0, 500, 500), QSize(600, 100)), QPoint(-50, 200));
}

TEST(WindowPlacement, AWindowIsKeptOnTheScreen) {
    const QRect screen(0, 0, 1280, 800);
    const struct {
        QRect frame;
        QRect kept;
    } cases[] = {
        // Fits already: left as it is.
        {{100, 100, 400, 300}, {100, 100, 400, 300}},
        // Taller than the screen and above its top: as tall as the screen, at its top.
        {{190, -70, 916, 940}, {190, 0, 916, 800}},
        // Past the right and bottom edges: moved back in.
        {{1000, 700, 400, 300}, {880, 500, 400, 300}},
        // Larger both ways: the whole screen.
        {{-50, -50, 2000, 1000}, {0, 0, 1280, 800}},
    };
    // In the third case the frame would end at 1400 and 1000, so it moves to 1280 - 400 = 880 and
    // 800 - 300 = 500 with its size unchanged. In the second, x stays at 190 because 190 + 916
    // still fits.
    for (const auto& c : cases) EXPECT_EQ(kept_on_screen(c.frame, screen), c.kept) << c.frame.y();
    // On a second screen to the right.
    EXPECT_EQ(kept_on_screen({1200, 50, 300, 200}, {1280, 0, 1600, 1200}),
              QRect(1280, 50, 300, 200));
}

// The spatial wizard's 900 x 900 on a screen lower than that: it gives way
// and opens with its title bar and its buttons on the screen.
TEST_F(WindowShellTest, AWindowTallerThanTheScreenOpensOnIt) {
    start(false);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QRect area = window->screen()->availableGeometry();
    QWidget tall(window.get(), Qt::Window);
    // Larger than the free area both ways, so moving the window is not enough and it has to shrink
    // as well.
    tall.resize(area.width() + 100, area.height() + 300);
    tall.show();
    QApplication::processEvents();
    // The frame includes the title bar. Nothing in this test places the window, so showing it has
    // to be enough.
    EXPECT_TRUE(area.contains(tall.frameGeometry()))
        << tall.frameGeometry().x() << "," << tall.frameGeometry().y() << " "
        << tall.frameGeometry().width() << "x" << tall.frameGeometry().height();
}

TEST_F(WindowShellTest, TheViewGrowsWithTheWindowAndRedrawsToFit) {
    start(false);
    window->show();
    open(write_image("wide.png"));
    const QSize before = app->widgets().canvas->size();
    EXPECT_GE(before.width(), CameraView::kWidth);
    EXPECT_GE(before.height(), CameraView::kHeight);
    window->resize(window->width() + 300, window->height() + 200);
    // Lets the layout pass the new window size on to the view before it is measured.
    QApplication::processEvents();
    const QSize after = app->widgets().canvas->size();
    EXPECT_GT(after.width(), before.width());
    EXPECT_GT(after.height(), before.height());
    // The file is just 80 x 60, so a picture as large as the view shows that it was drawn again
    // for the new size.
    EXPECT_EQ(app->widgets().canvas->picture().size(), after);
}

TEST_F(WindowShellTest, AnotherWindowOpensCentredOnTheMainWindow) {
    start(false);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QWidget other(window.get(), Qt::Window);
    other.resize(300, 200);
    other.show();
    const QPoint main_centre = window->frameGeometry().center();
    const QPoint other_centre = other.frameGeometry().center();
    // The sum of both offsets may reach 4 pixels, which leaves room for rounding when halving odd
    // sizes.
    EXPECT_LE((main_centre - other_centre).manhattanLength(), 4)
        << other_centre.x() << "," << other_centre.y() << " vs " << main_centre.x() << ","
        << main_centre.y();
}

}  // namespace
}  // namespace orvelle::testing
