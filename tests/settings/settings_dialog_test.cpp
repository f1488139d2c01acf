/*
 * Drives the settings window with simulated keys and mouse clicks and checks what it shows, what
 * it refuses and what it hands back. One group of tests builds the dialog directly around a
 * processor and scripted prompts, so Apply can be followed into the processor and into the
 * dialog's result. The other group goes through the application: a handler is given to when_modal,
 * show_settings then opens the window the handler works on, and afterwards the test reads the
 * settings in memory and the user_settings.json file. The handler has to be set before
 * show_settings is called, and what it sees is copied into locals of the test for checking after
 * the call.
 */
#include "gui/settings_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>

#include "fakes/app_fixture.h"
#include "gui/free_spin_box.h"
#include "processing/image_processor.h"
#include "settings_test_support.h"
#include "support/json_store.h"

namespace orvelle::testing {
namespace {

using Kind = ScriptedPrompts::Kind;

// Finds the button by its exact visible text and clicks the first match, so a renamed button fails
// here. The failure is not fatal: the test goes on and its later checks show what the missing
// click left undone.
void click(QWidget* window, const QString& text) {
    for (auto* button : window->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

// Replaces a box's text as the user would type it.
void type_into(FreeSpinBox* box, const QString& text) {
    // The keys go to the line edit inside the spin box, not to the box itself. Selecting all and
    // deleting first matters because keyClicks inserts at the cursor; without it "4" typed over
    // "7" would leave both digits. No Enter follows, so Apply has to work from text that was never
    // confirmed.
    auto* entry = box->findChild<QLineEdit*>();
    entry->selectAll();
    QTest::keyClick(entry, Qt::Key_Delete);
    QTest::keyClicks(entry, text);
}

// The box on the row captioned `caption`.
FreeSpinBox* box_beside(QWidget* window, const QString& caption) {
    // Relies on a row being one parent widget that holds both the caption and its box. A label
    // with the right text but no box under its parent is passed over and the search goes on.
    for (auto* label : window->findChildren<QLabel*>()) {
        if (label->text() != caption) continue;
        if (auto* box = label->parentWidget()->findChild<FreeSpinBox*>()) return box;
    }
    // Records the failure and returns null, so a caller can stop with ASSERT_NE before using the
    // box.
    ADD_FAILURE() << "no box beside " << caption.toStdString();
    return nullptr;
}

// Chooses a method in the list with the keyboard, as a user does.
void choose_method(QComboBox* list, const QString& method) {
    // The text must be an entry of the list, since the loops end only when the current index meets
    // the target. With three entries and the current one at index 0, a target at index 2 takes two
    // Down presses; a target above takes Up presses instead.
    const int target = list->findText(method);
    while (list->currentIndex() < target) QTest::keyClick(list, Qt::Key_Down);
    while (list->currentIndex() > target) QTest::keyClick(list, Qt::Key_Up);
}

// Holds what the dialog works on. The processor, prompts and parent are members, so they outlive
// the dialogs that the tests keep as local variables, and a test can change the processor before
// opening a window or read it after Apply.
class SettingsDialogTest : public ::testing::Test {
  protected:
    ImageProcessor processor;
    ScriptedPrompts prompts;
    QWidget parent;

    // Opens a window with the given export values, by default the ones Reset to Defaults also
    // gives. The grey levels are taken from the processor at this moment, so a test must set them
    // before the call.
    std::unique_ptr<SettingsDialog> open(double epsilon = 0.001, double min_line = 0.01,
                                         double max_line = 12.0) {
        auto settings = std::make_unique<SettingsDialog>(
            &parent, processor, prompts, epsilon, min_line, max_line, processor.grayscale_levels);
        // show() returns at once, unlike a modal exec(), so the test can go on and drive the
        // window. Handling the pending events lets the layout settle; isVisible() on a child is
        // true only once its window is shown.
        settings->dialog->show();
        QApplication::processEvents();
        return settings;
    }
};

// Starts from values away from the defaults, so a control that ignored its input and showed the
// default would be noticed.
TEST_F(SettingsDialogTest, OpensWithTheCurrentValues) {
    processor.blur_size = 7;
    processor.threshold_value = 200;
    processor.grayscale_levels = 16;
    auto settings = open(0.0025, 0.02, 30.0);
    EXPECT_EQ(settings->dialog->windowTitle(), "Processing Settings");
    EXPECT_EQ(settings->dialog->size(), QSize(500, 780));
    EXPECT_TRUE(settings->dialog->isModal());
    EXPECT_EQ(settings->blur_var->text(), "7");
    EXPECT_EQ(settings->gray_var->text(), "16");
    EXPECT_EQ(settings->thresh_var->currentText(), "otsu");
    // The label carries the processor's threshold although the method is otsu and its row is
    // hidden; the stored number must be there when the user switches to manual.
    EXPECT_EQ(settings->threshold_label->text(), "200");
    EXPECT_EQ(settings->epsilon_label->text(), "0.0025");
    EXPECT_EQ(settings->min_line_var->text(), "0.02");
    // A whole number keeps one decimal, so 30.0 is shown as "30.0" and not "30".
    EXPECT_EQ(settings->max_line_var->text(), "30.0");
    EXPECT_FALSE(settings->manual_frame->isVisible());
    QStringList texts;
    // findChildren also returns hidden widgets, which is why "Manual Threshold:" is expected in
    // the list even though its row was just found invisible.
    for (auto* label : settings->dialog->findChildren<QLabel*>()) texts << label->text();
    for (const char* text :
         {"Image Processing Settings", "Preprocessing", "Blur Size:", "(odd numbers only)",
          "Grayscale Levels:", "(256=normal, 2=binary)", "Threshold Method:", "Manual Threshold:",
          "Adaptive: Best for uneven lighting\nOtsu: Auto threshold for even lighting\n"
          "Manual: Fixed threshold (0-255)",
          "Tolerances", "Simplification:", "Sub-pixel Tolerance:", "Outline Tolerance:",
          "Line Lengths", "Min Line Length:", "Max Line Length:", "inches"}) {
        EXPECT_TRUE(texts.contains(text)) << text;
    }
    // Processing does not read the cleanup kernel, so the window offers none.
    EXPECT_FALSE(texts.contains("Cleanup Kernel:"));

    // The method is read when a window is built, so a second one is opened to see the manual row
    // shown from the start.
    processor.threshold_method = "manual";
    auto manual = open();
    EXPECT_TRUE(manual->manual_frame->isVisible());
}

TEST_F(SettingsDialogTest, ApplyWritesTheProcessorRaisesAnEvenBlurAndReturnsTheExportValues) {
    // 0.00123 is chosen to fall between two slider positions: the slider counts in steps of
    // 0.0001, so 12 is 0.0012 and 13 is 0.0013. Reading the slider back on Apply would lose the
    // last digit.
    auto settings = open(0.00123, 0.01, 12.0);
    type_into(settings->blur_var, "4");
    type_into(settings->gray_var, "8");
    type_into(settings->max_line_var, "250");  // beyond the arrows' limit, taken as typed
    choose_method(settings->thresh_var, "manual");
    // setValue emits its change signal directly, so the label is already up to date on the next
    // line without handling events.
    settings->threshold_var->setValue(99);
    EXPECT_EQ(settings->threshold_label->text(), "99");
    click(settings->dialog, "Apply");

    // An even size goes up to the next odd one, 4 to 5, and the box shows the raised value as
    // well, so the window and the processor agree.
    EXPECT_EQ(settings->blur_var->text(), "5");
    EXPECT_EQ(processor.blur_size, 5);
    EXPECT_EQ(processor.threshold_method, "manual");
    EXPECT_EQ(processor.threshold_value, 99);
    EXPECT_EQ(processor.grayscale_levels, 8);
    // Fatal on purpose: the checks below read through result, which is empty unless Apply
    // succeeded.
    ASSERT_TRUE(settings->result);
    // The untouched slider keeps a finer value than its steps.
    EXPECT_EQ(settings->result->epsilon, 0.00123);
    EXPECT_EQ(settings->result->min_line, 0.01);
    EXPECT_EQ(settings->result->max_line, 250.0);
    EXPECT_FALSE(settings->dialog->isVisible());
}

// Reset and Cancel are tested together because Cancel has something to discard only after the
// controls were changed.
TEST_F(SettingsDialogTest, ResetToDefaultsSetsTheControlsOnlyAndCancelKeepsEverything) {
    processor.blur_size = 9;
    processor.threshold_method = "manual";
    processor.threshold_value = 40;
    auto settings = open(0.0025, 0.5, 40.0);
    click(settings->dialog, "Reset to Defaults");
    EXPECT_EQ(settings->blur_var->text(), "5");
    EXPECT_EQ(settings->thresh_var->currentText(), "otsu");
    EXPECT_EQ(settings->threshold_label->text(), "127");
    EXPECT_EQ(settings->gray_var->text(), "256");
    EXPECT_EQ(settings->epsilon_label->text(), "0.0010");
    EXPECT_EQ(settings->min_line_var->text(), "0.01");
    EXPECT_EQ(settings->max_line_var->text(), "12.0");
    // Changing the method back to otsu must also hide the threshold row, just as choosing it in
    // the list does.
    EXPECT_FALSE(settings->manual_frame->isVisible());
    EXPECT_EQ(processor.blur_size, 9);  // nothing takes effect before Apply

    click(settings->dialog, "Cancel");
    EXPECT_FALSE(settings->result);
    // The controls stood at 5, otsu and 127 when Cancel was clicked; the processor still has the
    // three values it was given at the top.
    EXPECT_EQ(processor.blur_size, 9);
    EXPECT_EQ(processor.threshold_method, "manual");
    EXPECT_EQ(processor.threshold_value, 40);
}

// Hiding and showing a row must not move it to another spot in the layout, such as the end.
TEST_F(SettingsDialogTest, ManualThresholdRowReappearsInItsPlace) {
    auto settings = open();
    QWidget* method_row = settings->thresh_var->parentWidget();
    ASSERT_FALSE(settings->manual_frame->isVisible());
    choose_method(settings->thresh_var, "manual");
    QApplication::processEvents();
    ASSERT_TRUE(settings->manual_frame->isVisible());
    const int place = settings->manual_frame->y();
    // QRect::bottom() is the last row of pixels, not the one after it: a row at y 100 with height
    // 30 has bottom 129, and a neighbour touching it starts at 130. The two bounds therefore allow
    // the threshold row to follow directly, with at most a pixel between them.
    EXPECT_GE(place, method_row->geometry().bottom());
    EXPECT_LE(place, method_row->geometry().bottom() + 2);

    // Goes away from manual twice, once to each other method, and ends on manual so that the
    // position can be compared with the first one. Events are handled after each choice because
    // the layout is redone later, not inside the key press.
    for (const char* method : {"otsu", "manual", "adaptive", "manual"}) {
        choose_method(settings->thresh_var, method);
        QApplication::processEvents();
        EXPECT_EQ(settings->manual_frame->isVisible(), QString(method) == "manual") << method;
    }
    EXPECT_EQ(settings->manual_frame->y(), place);
}

TEST_F(SettingsDialogTest, SlidersAndArrowsShowTheirValues) {
    auto settings = open();
    // The label always has four decimals, one slider step being 0.0001: 25 gives 0.0025 and 100
    // gives 0.0100.
    settings->epsilon_var->setValue(25);
    EXPECT_EQ(settings->epsilon_label->text(), "0.0025");
    settings->epsilon_var->setValue(100);
    EXPECT_EQ(settings->epsilon_label->text(), "0.0100");

    settings->min_line_var->stepBy(1);
    EXPECT_EQ(settings->min_line_var->text(), "0.011");
    // 15 is the upper limit for the arrows, so a step up leaves it there. One arrow step is 2,
    // which keeps the size odd: two steps down from 15 give 11.
    type_into(settings->blur_var, "15");
    settings->blur_var->stepBy(1);  // the arrows stop at the limit
    EXPECT_EQ(settings->blur_var->text(), "15");
    settings->blur_var->stepBy(-2);
    EXPECT_EQ(settings->blur_var->text(), "11");
    // The arrow step differs by box: 1.0 here, from 12.0 to 13.0, against 0.001 for the shortest
    // line above.
    settings->max_line_var->stepBy(1);
    EXPECT_EQ(settings->max_line_var->text(), "13.0");
}

// The blur typed here is acceptable by itself, while a later box is not. The processor must still
// hold 9 afterwards, so Apply has to check all boxes before it writes the first value; writing as
// it goes would leave 5.
TEST_F(SettingsDialogTest, TextThatIsNotANumberKeepsTheWindowOpenAndChangesNothing) {
    processor.blur_size = 9;
    auto settings = open();
    type_into(settings->blur_var, "4");
    type_into(settings->min_line_var, "abc");
    click(settings->dialog, "Apply");
    ASSERT_EQ(prompts.count(Kind::Error), 1);
    EXPECT_EQ(prompts.last().title, "Invalid Value");
    EXPECT_EQ(prompts.last().text, "Min Line Length must be a number.");
    // The message belongs to the settings window, not to the main one, so that it opens over the
    // window that stays open.
    EXPECT_EQ(prompts.last().parent, settings->dialog);
    EXPECT_TRUE(settings->dialog->isVisible());
    EXPECT_FALSE(settings->result);
    EXPECT_EQ(processor.blur_size, 9);
}

TEST_F(SettingsDialogTest, ValuesTheStoreWouldRefuseAreRefusedOnApply) {
    processor.blur_size = 9;
    // Each case spoils one box and leaves the others as opened, so the single message can be
    // traced to that box. Text that is no number gets a message without a range, as the "fine"
    // case shows, while a number outside gets the range.
    const struct {
        int box;  // 0 blur, 1 grey levels, 2 min line, 3 max line, 4 tolerance,
                  // 5 outline tolerance
        const char* typed;
        const char* text;
    } cases[] = {
        {0, "100001", "Blur Size must be an integer from 1 to 15."},
        {1, "1", "Grayscale Levels must be an integer from 2 to 256."},
        {2, "-0.5", "Min Line Length must be a number from 0.0 to 1.0."},
        {3, "0", "Max Line Length must be a number above 0.0."},
        {4, "0.5", "Sub-pixel Tolerance must be a number from 0.0 to 0.1."},
        {5, "0", "Outline Tolerance must be a number from 0.0001 to 0.1."},
        {5, "-0.004", "Outline Tolerance must be a number from 0.0001 to 0.1."},
        {5, "0.1001", "Outline Tolerance must be a number from 0.0001 to 0.1."},
        {5, "fine", "Outline Tolerance must be a number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The prompts are shared by all cases; without clearing them the count of exactly one
        // error would fail from the second case on.
        prompts.clear();
        auto settings = open();
        // The order of this array is what the box numbers in the table refer to, so the two must
        // be changed together.
        FreeSpinBox* boxes[] = {settings->blur_var,      settings->gray_var,
                                settings->min_line_var,  settings->max_line_var,
                                settings->tolerance_var, settings->outline_tolerance_var};
        type_into(boxes[c.box], c.typed);
        click(settings->dialog, "Apply");
        ASSERT_EQ(prompts.count(Kind::Error), 1);
        EXPECT_EQ(prompts.last().title, "Invalid Value");
        EXPECT_EQ(prompts.last().text, c.text);
        EXPECT_TRUE(settings->dialog->isVisible());
        EXPECT_FALSE(settings->result);
        EXPECT_EQ(processor.blur_size, 9);
    }
}

TEST_F(SettingsDialogTest, EdgePrecisionAndItsToleranceAreShownAppliedAndReset) {
    processor.edge_precision = "pixel";
    // Built directly because open() does not pass a sub-pixel tolerance, which is the argument
    // after the grey levels.
    SettingsDialog settings(&parent, processor, prompts, 0.001, 0.01, 12.0, 256, 0.002);
    settings.dialog->show();
    QApplication::processEvents();
    EXPECT_EQ(settings.edge_var->currentText(), "pixel");
    EXPECT_EQ(settings.tolerance_var->real_value(), 0.002);

    settings.reset_defaults();
    EXPECT_EQ(settings.edge_var->currentText(), "subpixel");
    EXPECT_EQ(settings.tolerance_var->real_value(), 0.0005);
    EXPECT_EQ(processor.edge_precision, "pixel") << "reset changes the controls only";

    // Reset moved the list to subpixel, so it is put back to pixel. This Apply leaves the
    // processor's precision as it was and therefore proves little about writing it; the second
    // window below changes pixel to subpixel for that.
    choose_method(settings.edge_var, "pixel");
    type_into(settings.tolerance_var, "0.001");
    click(settings.dialog, "Apply");
    EXPECT_EQ(processor.edge_precision, "pixel");
    ASSERT_TRUE(settings.result);
    EXPECT_EQ(settings.result->simplify_tolerance, 0.001);

    processor.edge_precision = "pixel";
    SettingsDialog again(&parent, processor, prompts);
    again.dialog->show();
    QApplication::processEvents();
    choose_method(again.edge_var, "subpixel");
    click(again.dialog, "Apply");
    EXPECT_EQ(processor.edge_precision, "subpixel");
}

// The three tolerances sit under one heading, each with a line saying what
// it changes and in which unit; Reset gives each its default.
TEST_F(SettingsDialogTest, TolerancesShareOneHeadingEachWithWhatItChanges) {
    // The three tolerances, 0.004, 0.002 and 0.02, all differ from their defaults, so the reset at
    // the end has something to change in each.
    SettingsDialog settings(&parent, processor, prompts, 0.004, 0.01, 12.0, 256, 0.002, 0.02);
    settings.dialog->show();
    QApplication::processEvents();
    QWidget* window = settings.dialog;
    std::map<QString, int> top_of;
    QStringList notes;
    for (auto* label : window->findChildren<QLabel*>()) {
        // Labels have different parents, so their own y() values cannot be compared; mapTo brings
        // them to the window's coordinates. Labels with equal text share one entry, which is fine
        // for the captions and notes looked up here but not for repeated ones like "inches".
        top_of[label->text()] = label->mapTo(window, QPoint(0, 0)).y();
        // Word wrap is what tells an explaining note from a caption here, so a note without it
        // would not be found.
        if (label->wordWrap()) notes << label->text();
    }
    const int heading = top_of.at("Tolerances");
    const int next_heading = top_of.at("Line Lengths");
    const struct {
        const char* caption;
        const char* changes;
        const char* unit;
    } rows[] = {
        {"Simplification:", "DXF lines from pixel edges", "a share of its length"},
        {"Sub-pixel Tolerance:", "DXF lines from sub-pixel edges", "inches"},
        {"Outline Tolerance:", "Closed outlines (DXF and SVG)", "inches"},
    };
    // Moves down the window as the rows are checked: it starts at the heading and then takes the
    // top of each note. Together the comparisons force the order heading, row, its note, next row,
    // and so on, up to the next heading.
    int above = heading;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.caption);
        const int top = top_of.at(row.caption);
        EXPECT_GT(top, above);
        EXPECT_LT(top, next_heading);
        // Its note comes right below it, before the next row.
        const auto note = std::find_if(notes.begin(), notes.end(), [&](const QString& text) {
            return text.startsWith(row.changes);
        });
        // Stops before the iterator is dereferenced when no note starts with the expected words.
        ASSERT_NE(note, notes.end());
        EXPECT_GT(top_of.at(*note), top);
        EXPECT_LT(top_of.at(*note), next_heading);
        // The unit is on the row (beside the box) or in the note.
        bool unit_on_row = false;
        for (auto* label : window->findChildren<QLabel*>()) {
            if (label->text() != row.caption) continue;
            for (auto* beside : label->parentWidget()->findChildren<QLabel*>())
                unit_on_row = unit_on_row || beside->text() == row.unit;
        }
        EXPECT_TRUE(unit_on_row || note->contains(row.unit)) << note->toStdString();
        above = top_of.at(*note);
    }

    settings.reset_defaults();
    EXPECT_EQ(settings.epsilon_label->text(), "0.0010");
    EXPECT_EQ(settings.tolerance_var->text(), "0.0005");
    EXPECT_EQ(settings.outline_tolerance_var->text(), "0.005");
    click(window, "Apply");
    ASSERT_TRUE(settings.result);
    // Compared exactly: after a reset the result must be the default itself, not a value close to
    // it.
    EXPECT_EQ(settings.result->epsilon, 0.001);
    EXPECT_EQ(settings.result->simplify_tolerance, 0.0005);
    EXPECT_EQ(settings.result->outline_tolerance, 0.005);
}

// The closed-outline tolerance: shown as given, applied as typed up to the
// record's own limit, its arrows kept inside the accepted range, and Reset
// to Defaults gives the record's default back.
TEST_F(SettingsDialogTest, OutlineToleranceIsShownAppliedSteppedAndReset) {
    SettingsDialog settings(&parent, processor, prompts, 0.001, 0.01, 12.0, 256, 0.0005, 0.002);
    settings.dialog->show();
    QApplication::processEvents();
    FreeSpinBox* box = box_beside(settings.dialog, "Outline Tolerance:");
    // Finding the box by its caption and comparing it with the member shows that the caption
    // stands beside the box it names.
    ASSERT_EQ(box, settings.outline_tolerance_var);
    EXPECT_EQ(box->text(), "0.002");

    // The arrows stop at the smallest accepted tolerance and at 0.1.
    for (int i = 0; i < 5; ++i) box->stepBy(-1);
    EXPECT_EQ(box->text(), "0.0001");
    // Only 0.0005 is left up to the limit, so a longer arrow step has to be cut off at 0.1 rather
    // than refused.
    type_into(box, "0.0995");
    box->stepBy(1);
    EXPECT_EQ(box->text(), "0.1");

    settings.reset_defaults();
    EXPECT_EQ(box->text(), "0.005");

    // The typed text may have blanks around it and an exponent: " 1e-4 " is taken as 0.0001. That
    // case and "0.1" are the two ends of the accepted range, which shows that both ends belong to
    // it.
    const struct {
        const char* typed;
        double applied;
    } accepted[] = {{"0.0125", 0.0125}, {" 1e-4 ", 0.0001}, {"0.1", 0.1}};
    for (const auto& c : accepted) {
        SettingsDialog again(&parent, processor, prompts);
        again.dialog->show();
        QApplication::processEvents();
        EXPECT_EQ(again.outline_tolerance_var->text(), "0.005");  // a caller that gives none
        type_into(again.outline_tolerance_var, c.typed);
        click(again.dialog, "Apply");
        ASSERT_TRUE(again.result) << c.typed;
        EXPECT_EQ(again.result->outline_tolerance, c.applied);
        EXPECT_EQ(again.result->simplify_tolerance, 0.0005) << "its neighbour is left alone";
    }
    // No case may have raised an error message; the prompts are not cleared inside the loop, so
    // this covers all of them.
    EXPECT_EQ(prompts.count(Kind::Error), 0);
}

// The new row sits with the other tolerance, inside the window, with the
// buttons still below it; the grab is written to $ORVELLE_SHOT_DIR.
TEST_F(SettingsDialogTest, EveryRowFitsTheWindow) {
    processor.threshold_method = "manual";  // the tallest layout
    auto settings = open();
    QWidget* window = settings->dialog;
    EXPECT_EQ(window->size(), QSize(500, 780)) << "the rows needed a taller window";
    // The widgets compared below sit in different parents, so each rectangle is first brought to
    // window coordinates.
    const auto bounds = [window](QWidget* widget) {
        return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
    };
    const QRect outline_row = bounds(settings->outline_tolerance_var->parentWidget());
    const QRect tolerance_row = bounds(settings->tolerance_var->parentWidget());
    EXPECT_GE(outline_row.top(), tolerance_row.bottom());
    EXPECT_TRUE(window->rect().contains(outline_row));
    const QRect units_row = bounds(settings->units_var->parentWidget());
    EXPECT_GE(units_row.top(), outline_row.bottom());
    for (auto* button : window->findChildren<QPushButton*>()) {
        EXPECT_TRUE(window->rect().contains(bounds(button))) << button->text().toStdString();
        EXPECT_GT(bounds(button).top(), units_row.bottom()) << button->text().toStdString();
    }
    // Every caption shows its whole text.
    for (auto* label : window->findChildren<QLabel*>()) {
        // A hidden label may never have been laid out, so its size says nothing about cut-off
        // text.
        if (!label->isVisible()) continue;
        if (label->wordWrap()) {
            // A wrapped text fits when the label is as high as the text needs at its present
            // width; a text on one line fits when the label is as wide as its size hint.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << label->text().toStdString();
        } else {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
    }
    // The picture is written only when the variable is set. The layout checks do not depend on it,
    // but a picture that cannot be saved fails the test.
    if (const char* folder = std::getenv("ORVELLE_SHOT_DIR")) {
        EXPECT_TRUE(window->grab().save(QString(folder) + "/settings_dialog.png"));
    }
}

// Runs the dialog through the whole application, so storing, saving and the closing message are
// covered too. Each test calls start() before it touches app.
class ShowSettingsTest : public AppFixture {};

TEST_F(ShowSettingsTest, ApplyStoresTheExportValuesSavesAndSaysSo) {
    start();
    app->settings().epsilon = 0.0025;
    app->settings().min_line = 0.02;
    app->workspace().processor->grayscale_levels = 32;
    // Filled inside the handler and checked after show_settings returns, so no check has to reach
    // into a window that may be gone.
    QString epsilon_shown, gray_shown;
    when_modal([&](QWidget* window) {
        auto* dialog = qobject_cast<QDialog*>(window);
        // A failed ASSERT leaves just this lambda, not the test, and the window would then be left
        // as it is.
        ASSERT_NE(dialog, nullptr);
        for (auto* label : dialog->findChildren<QLabel*>()) {
            if (label->text().startsWith("0.00")) epsilon_shown = label->text();
        }
        // The boxes are taken by their position among the dialog's children, so a new spin box
        // placed before one of these shifts the indexes. The same holds for the slider index
        // below.
        auto boxes = dialog->findChildren<FreeSpinBox*>();
        gray_shown = boxes[1]->text();
        type_into(boxes[5], "48");                          // Max Line Length
        dialog->findChildren<QSlider*>()[1]->setValue(50);  // Simplification 0.005
        click(dialog, "Apply");
    });
    app->show_settings();
    EXPECT_EQ(epsilon_shown, "0.0025");
    EXPECT_EQ(gray_shown, "32");
    EXPECT_EQ(app->settings().epsilon, 0.005);
    // A value nobody touched in the window comes back unchanged.
    EXPECT_EQ(app->settings().min_line, 0.02);
    EXPECT_EQ(app->settings().max_line, 48.0);
    const auto record = read_json_store(config_dir_of(home) / "user_settings.json");
    EXPECT_EQ(record["max_line"], 48.0);
    EXPECT_EQ(record["epsilon"], 0.005);
    EXPECT_EQ(prompts.last().kind, Kind::Info);
    EXPECT_EQ(prompts.last().title, "Settings Updated");
    EXPECT_EQ(prompts.last().text, "Processing settings have been updated.");
}

// The part thickness is shown and typed in the drawing unit and kept in
// inches, in the record and on the next start; a value beyond 2 in is
// refused and changes nothing.
TEST_F(ShowSettingsTest, PartThicknessIsTypedInTheDrawingUnitAndStoredInInches) {
    start();
    app->units = LengthUnit::millimetres;
    // An inch is 25.4 mm: 0.125 in is shown as 3.175, and the 6.35 typed below becomes 0.25 in.
    app->settings().part_thickness = 0.125;
    QString shown, caption;
    when_modal([&](QWidget* window) {
        FreeSpinBox* box = box_beside(window, "Part Thickness:");
        ASSERT_NE(box, nullptr);
        shown = box->text();
        // The row holds the caption and the unit label, so the label that is not the caption gives
        // the unit.
        for (auto* label : box->parentWidget()->findChildren<QLabel*>())
            if (label->text() != "Part Thickness:") caption = label->text();
        type_into(box, "6.35");
        click(window, "Apply");
    });
    app->show_settings();
    EXPECT_EQ(shown, "3.175");
    EXPECT_EQ(caption, "mm");
    EXPECT_DOUBLE_EQ(app->settings().part_thickness, 0.25);
    EXPECT_DOUBLE_EQ(
        read_json_store(config_dir_of(home) / "user_settings.json")["part_thickness"].get<double>(),
        0.25);
    // Overwrites the value in memory, so the 0.25 seen after loading can only come from the file.
    app->settings().part_thickness = 0.0;
    app->load_settings();
    EXPECT_DOUBLE_EQ(app->settings().part_thickness, 0.25);

    when_modal([&](QWidget* window) {
        // 2 in are 50.8 mm, so 51 is just beyond the limit.
        type_into(box_beside(window, "Part Thickness:"), "51");
        click(window, "Apply");
        // The refused Apply leaves the window open, so Cancel is needed to end show_settings.
        click(window, "Cancel");
    });
    app->show_settings();
    EXPECT_EQ(prompts.count(Kind::Error), 1);
    EXPECT_EQ(prompts.last().text.toStdString(), "Part Thickness must be from 0 to 50.80 mm.");
    EXPECT_DOUBLE_EQ(app->settings().part_thickness, 0.25);
}

// In millimetres every length of the dialog is shown and typed in mm and
// kept in inches; a length left as shown keeps its stored figure exactly,
// and one out of range is refused with the range in mm.
TEST_F(ShowSettingsTest, LengthsAreTypedInMillimetresAndStoredInInches) {
    start();
    app->units = LengthUnit::millimetres;
    app->settings().simplify_tolerance = 0.0005;
    app->settings().outline_tolerance = 0.003;
    app->settings().min_line = 0.01;
    app->settings().max_line = 12.0;
    const struct {
        const char* label;
        // A pointer to the member lets one loop check a different field of the record for each
        // row.
        double SettingsRecord::*member;
        const char* shown;  // the stored inches in mm
        const char* typed;  // mm; nullptr leaves the box as shown
        double stored;      // inches after Apply
    } rows[] = {
        {"Sub-pixel Tolerance:", &SettingsRecord::simplify_tolerance, "0.0127", nullptr, 0.0005},
        {"Outline Tolerance:", &SettingsRecord::outline_tolerance, "0.0762", "0.127", 0.005},
        {"Min Line Length:", &SettingsRecord::min_line, "0.254", "0.5", 0.5 / 25.4},
        {"Max Line Length:", &SettingsRecord::max_line, "304.8", "1000", 1000 / 25.4},
    };
    std::map<std::string, std::pair<QString, QString>> seen;  // text and caption
    when_modal([&](QWidget* window) {
        // Reads all rows before anything is typed, so what is noted is the text the window opened
        // with.
        for (const auto& row : rows) {
            FreeSpinBox* box = box_beside(window, row.label);
            ASSERT_NE(box, nullptr) << row.label;
            QString caption;
            for (auto* label : box->parentWidget()->findChildren<QLabel*>())
                if (label->text() != row.label) caption = label->text();
            seen[row.label] = {box->text(), caption};
        }
        if (const char* folder = std::getenv("ORVELLE_SHOT_DIR")) {
            EXPECT_TRUE(window->grab().save(QString(folder) + "/settings_dialog_mm.png"));
        }
        for (const auto& row : rows) {
            if (row.typed) type_into(box_beside(window, row.label), row.typed);
        }
        click(window, "Apply");
    });
    app->show_settings();
    const auto record = read_json_store(config_dir_of(home) / "user_settings.json");
    for (const auto& row : rows) {
        EXPECT_EQ(seen[row.label].first, row.shown) << row.label;
        EXPECT_EQ(seen[row.label].second, "mm") << row.label;
        EXPECT_DOUBLE_EQ(app->settings().*row.member, row.stored) << row.label;
    }
    // Compared exactly: 0.0005 in is shown as 0.0127 mm, and converting that text back could
    // differ in the last digit. The untouched box must keep the stored figure instead. The typed
    // lengths go through a division, so they are compared with the small tolerance of DOUBLE_EQ.
    EXPECT_EQ(record["simplify_tolerance"], 0.0005);
    EXPECT_DOUBLE_EQ(record["min_line"].get<double>(), 0.5 / 25.4);

    // 30 mm is beyond the 1 inch the record takes for the shortest line.
    prompts.clear();
    when_modal([&](QWidget* window) {
        // 30 mm is about 1.18 in. The message gives the limit of 1 in as 25.4 mm, in the unit the
        // user typed.
        type_into(box_beside(window, "Min Line Length:"), "30");
        click(window, "Apply");
        click(window, "Cancel");
    });
    app->show_settings();
    ASSERT_EQ(prompts.count(Kind::Error), 1);
    EXPECT_EQ(prompts.last().text.toStdString(), "Min Line Length must be from 0.0 to 25.4 mm.");
    EXPECT_DOUBLE_EQ(app->settings().min_line, 0.5 / 25.4);
}

// The outline tolerance goes from the dialog into the stored record and
// comes back from it into the next dialog.
TEST_F(ShowSettingsTest, OutlineToleranceRoundTripsThroughTheRecord) {
    start();
    app->settings().outline_tolerance = 0.003;
    QString shown;
    when_modal([&](QWidget* window) {
        FreeSpinBox* box = box_beside(window, "Outline Tolerance:");
        ASSERT_NE(box, nullptr);
        shown = box->text();
        type_into(box, "0.0075");
        click(window, "Apply");
    });
    app->show_settings();
    EXPECT_EQ(shown, "0.003");
    EXPECT_EQ(app->settings().outline_tolerance, 0.0075);
    const auto record = read_json_store(config_dir_of(home) / "user_settings.json");
    EXPECT_EQ(record["outline_tolerance"], 0.0075);

    // Puts another value in memory first, so that 0.0075 can only have been read from the file.
    app->settings().outline_tolerance = 0.005;
    app->load_settings();
    EXPECT_EQ(app->settings().outline_tolerance, 0.0075);
    when_modal([&](QWidget* window) {
        shown = box_beside(window, "Outline Tolerance:")->text();
        click(window, "Cancel");
    });
    app->show_settings();
    EXPECT_EQ(shown, "0.0075");
}

// The unit is chosen in the dialog, stored, offered again by the next
// dialog and put back to inches by Reset to Defaults.
TEST_F(ShowSettingsTest, UnitsAreChosenStoredAndReset) {
    start();
    QStringList offered;
    QString shown;
    when_modal([&](QWidget* window) {
        auto* dialog = qobject_cast<QDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        QComboBox* units = nullptr;
        // Other lists are in the window too, so the units list is found through the caption on its
        // row.
        for (auto* label : dialog->findChildren<QLabel*>()) {
            if (label->text() == "Drawing Units:")
                units = label->parentWidget()->findChild<QComboBox*>();
        }
        ASSERT_NE(units, nullptr);
        for (int i = 0; i < units->count(); ++i) offered << units->itemText(i);
        shown = units->currentText();
        choose_method(units, "millimetres");
        if (const char* folder = std::getenv("ORVELLE_SHOT_DIR")) {
            EXPECT_TRUE(dialog->grab().save(QString(folder) + "/settings_dialog_mm.png"));
        }
        click(dialog, "Apply");
    });
    app->show_settings();
    EXPECT_EQ(offered, QStringList({"inches", "millimetres"}));
    EXPECT_EQ(shown, "inches");
    EXPECT_EQ(app->units, LengthUnit::millimetres);
    // The file holds the short form "mm", not the text of the list entry, so rewording the entry
    // need not touch stored files.
    EXPECT_EQ(read_json_store(config_dir_of(home) / "user_settings.json")["units"], "mm");

    when_modal([&](QWidget* window) {
        for (auto* box : window->findChildren<QComboBox*>()) {
            // Here the list is recognised by one of its entries instead of its caption.
            if (box->findText("millimetres") >= 0) shown = box->currentText();
        }
        click(window, "Reset to Defaults");
        click(window, "Apply");
    });
    app->show_settings();
    EXPECT_EQ(shown, "millimetres");
    EXPECT_EQ(app->units, LengthUnit::inches);
}

TEST_F(ShowSettingsTest, CancelAndClosingByTheFrameChangeNothing) {
    start();
    for (bool by_frame : {false, true}) {
        prompts.clear();
        when_modal([&](QWidget* window) {
            auto* dialog = qobject_cast<QDialog*>(window);
            // Resetting first makes the controls differ from the settings in use: if leaving the
            // window applied them, the longest line would become 12.0 and the blur 5 instead of
            // 30.0 and 9.
            click(dialog, "Reset to Defaults");
            if (by_frame) {
                dialog->close();
            } else {
                click(dialog, "Cancel");
            }
        });
        // Set again in each round after the handler is in place but before the window opens, so
        // the dialog starts from these values.
        app->settings().max_line = 30.0;
        app->workspace().processor->blur_size = 9;
        app->show_settings();
        EXPECT_EQ(app->settings().max_line, 30.0);
        EXPECT_EQ(app->workspace().processor->blur_size, 9);
        EXPECT_TRUE(prompts.shown().empty());
        // Neither way of leaving may write the file, and start() has not made one either.
        EXPECT_FALSE(std::filesystem::exists(config_dir_of(home) / "user_settings.json"));
    }
}

}  // namespace
}  // namespace orvelle::testing
