// The Help menu's windows: each page opens as its own non-blocking window
// with the right title, size and text; the texts keep their layout rules and
// name only menu entries that exist.
#include "help/help_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

#include "fakes/app_fixture.h"

namespace orvelle::testing {
namespace {

// Separator line of the page texts: U+2550 repeated 67 times. The tests compare whole lines with
// it and also measure its drawn width, so changing the length affects the heading search, the
// separator checks and the check that a rule fits the window.
const QString kRule(67, QChar(0x2550));

// One row per help page, and each HelpPageTest runs once for each row. A new page needs a row
// here, and its window title goes into the menu test's list as well.
struct PageCase {
    // Becomes the suffix of the gtest case name, so it must be unique and hold only letters,
    // digits and underscores. It is also part of the screenshot file name, and the value
    // "troubleshooting" selects an extra check.
    const char* name;
    // Returns nothing, so a test finds the new window by comparing the parent's child windows
    // before and after the call.
    void (*show)(QWidget*);
    const char* title;
    QSize size;
    // Second line of the text; the page begins with an empty line, then this title, then another
    // empty line.
    const char* title_line;
    // The complete list of section headings in page order, compared for equality, so an added,
    // lost or swapped section fails. It must not be empty, because one test reads its last
    // element.
    std::vector<const char*> headings;
    // Lines that must start, in this order, somewhere in the text.
    std::vector<const char*> steps;
};

const std::vector<PageCase>& page_cases() {
    // Built on the first call and kept until exit, so the references handed out stay valid whether
    // the caller is the suite's parameter generator or a running test.
    static const std::vector<PageCase> cases = {
        {"getting_started",
         HelpDialogs::show_getting_started,
         "Getting Started - Orvelle",
         {700, 600},
         "GETTING STARTED - ORVELLE",
         {"INITIAL SETUP (One-time)", "SCANNING A PART (Daily Use)", "TIPS FOR BEST RESULTS",
          "NEXT STEPS", "THE COMMAND LINE"},
         {"1. HARDWARE SETUP", "2. CAMERA CALIBRATION (Optional but recommended)", "3. SET SCALE",
          "4. PERSPECTIVE CORRECTION (If camera is angled)", "1. PREPARE THE PART",
          "2. ADJUST CAMERA SETTINGS", "3. CAPTURE", "4. PROCESS", "5. EXPORT",
          "VIEW SELECTOR (Live Camera / Loaded Image / Processed Image)"}},
        {"camera_calibration",
         HelpDialogs::show_camera_calibration,
         "Camera Calibration Guide",
         {700, 600},
         "CAMERA CALIBRATION GUIDE",
         {"WHY CALIBRATE?", "WHAT YOU NEED", "CALIBRATION PROCESS", "TIPS FOR GOOD CALIBRATION",
          "WHEN TO RECALIBRATE", "LENS CORRECTION ON LOADED IMAGES",
          "SPATIAL GRID CALIBRATION (BETA - OPTIONAL)", "TROUBLESHOOTING"},
         {"1. CHECKERBOARD PATTERN", "2. TIME", "STEP 1: Start Calibration",
          "STEP 2: Capture Images", "STEP 3: Run Calibration", "STEP 4: Verify"}},
        {"scale_calibration",
         HelpDialogs::show_scale_calibration,
         "Scale Calibration Guide",
         {700, 600},
         "SCALE CALIBRATION GUIDE",
         {"WHY SET SCALE?", "WHAT YOU NEED", "CALIBRATION PROCESS", "VERIFYING SCALE ACCURACY",
          "ADJUST SCALE FROM DXF", "SCALE MULTIPLIER AND Y MULTIPLIER", "TIPS FOR ACCURATE SCALE",
          "WHEN TO RECALIBRATE SCALE"},
         {"1. REFERENCE OBJECT", "2. KNOWN DISTANCE", "SET SCALE MULTIPLIER",
          "ADJUST Y MULTIPLIER"}},
        {"perspective_correction",
         HelpDialogs::show_perspective_correction,
         "Perspective Correction Guide",
         {700, 600},
         "PERSPECTIVE CORRECTION GUIDE",
         {"WHAT IS PERSPECTIVE DISTORTION?", "CALIBRATION VS PERSPECTIVE CORRECTION",
          "WHAT YOU NEED", "CORRECTION PROCESS", "AFTER PERSPECTIVE CORRECTION",
          "TIPS FOR BEST RESULTS", "WHEN TO USE PERSPECTIVE CORRECTION", "TROUBLESHOOTING"},
         {"1. REFERENCE RECTANGLE", "2. MEASUREMENTS", "STEP 1", "STEP 2", "STEP 3", "STEP 4",
          "STEP 5"}},
        {"processing_settings",
         HelpDialogs::show_processing_settings,
         "Processing Settings Guide",
         {700, 600},
         "PROCESSING SETTINGS GUIDE",
         {"PROCESSING PIPELINE", "BLUR SETTINGS", "THRESHOLD SETTINGS", "MORPHOLOGY SETTINGS",
          "CONTOUR DETECTION", "SIMPLIFICATION", "PART THICKNESS", "TYPICAL SETTINGS BY MATERIAL",
          "SAVING SETTINGS AS PRESETS", "TIPS FOR BEST RESULTS", "TROUBLESHOOTING"},
         {}},
        {"controls_reference",
         HelpDialogs::show_controls_reference,
         "Controls Reference",
         {700, 500},
         "CONTROLS REFERENCE",
         {"MAIN WINDOW - CAMERA VIEW", "SET SCALE DIALOG", "PERSPECTIVE CORRECTION DIALOG",
          "CAMERA CONTROLS", "PROCESSING CONTROLS", "TIPS"},
         {}},
        {"troubleshooting",
         HelpDialogs::show_troubleshooting,
         "Troubleshooting Guide",
         {700, 600},
         "TROUBLESHOOTING GUIDE",
         {"CAMERA ISSUES", "CALIBRATION ISSUES", "SCALE CALIBRATION ISSUES",
          "PERSPECTIVE CORRECTION ISSUES", "PROCESSING ISSUES", "ZOOM/PAN ISSUES",
          "DXF EXPORT ISSUES", "GENERAL TIPS"},
         {}},
    };
    return cases;
}

// Lists the direct children that are top-level windows. The isWindow() test drops embedded
// children such as a menu bar; hidden windows still count, because visibility is not looked at.
QList<QWidget*> child_windows(QWidget* parent) {
    QList<QWidget*> windows;
    for (QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isWindow()) windows << child;
    }
    return windows;
}

// Runs `open` and returns the windows it added under `parent`.
QList<QWidget*> opened_by(QWidget* parent, const std::function<void()>& open) {
    // Windows are compared by pointer, so ones left open by an earlier call under the same parent
    // are not reported again.
    const QList<QWidget*> before = child_windows(parent);
    open();
    QList<QWidget*> added;
    for (QWidget* window : child_windows(parent)) {
        if (!before.contains(window)) added << window;
    }
    return added;
}

// Records a failure unless exactly one window appeared, but cannot abort the test: gtest's fatal
// assertions need a function returning void. Callers therefore check the result for null before
// using it.
QWidget* open_one(QWidget* parent, void (*show)(QWidget*)) {
    const QList<QWidget*> added = opened_by(parent, [&] { show(parent); });
    EXPECT_EQ(added.size(), 1);
    return added.isEmpty() ? nullptr : added.front();
}

// Searches the whole widget tree below the window. Having no text area or several of them is a
// non-fatal failure; with none the result is null, with several it is the first found.
QPlainTextEdit* text_area(QWidget* window) {
    const auto areas = window->findChildren<QPlainTextEdit*>();
    EXPECT_EQ(areas.size(), 1);
    return areas.isEmpty() ? nullptr : areas.front();
}

// Headings are the first non-empty line after each rule line.
QStringList headings_of(const QStringList& lines) {
    // Takes the lines following a rule, skips blank ones and keeps the next. For example a rule,
    // an empty line and "NEXT STEPS" yield "NEXT STEPS". Only lines equal to the full rule count.
    QStringList headings;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i] != kRule) continue;
        int j = i + 1;
        while (j < lines.size() && lines[j].trimmed().isEmpty()) ++j;
        // A rule with nothing but blank lines after it adds an empty string, so the list has one
        // entry per rule and a dangling rule shows up as a mismatch.
        headings << (j < lines.size() ? lines[j] : QString());
    }
    return headings;
}

// Saves a picture of the window only when the environment variable is set, so ordinary runs write
// nothing. The result of the save is ignored, so a directory that does not exist does not fail the
// test. The name's extension picks the image format.
void keep(QWidget* window, const char* name) {
    if (const char* dir = std::getenv("ORVELLE_SCREENSHOT_DIR")) {
        window->grab().save(QString("%1/%2").arg(dir, name));
    }
}

class HelpPageTest : public ::testing::TestWithParam<PageCase> {
  protected:
    // gtest builds a new fixture for each test, so each starts with a parent that has no help
    // windows. Destroying the parent deletes the windows still open under it.
    QMainWindow parent;
};

TEST_P(HelpPageTest, OpensAsItsOwnWindowWithTitleSizeAndText) {
    const PageCase& page = GetParam();
    QWidget* window = open_one(&parent, page.show);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), page.title);
    EXPECT_EQ(window->size(), page.size);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), &parent) << "transient for the main window";
    EXPECT_EQ(window->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    QPlainTextEdit* area = text_area(window);
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->isReadOnly());
    // QFont reports the family that was asked for, not the one the system substituted, so this
    // holds on machines without Arial too.
    EXPECT_EQ(area->font().family(), "Arial");
    EXPECT_EQ(area->font().pointSize(), 10);
    EXPECT_EQ(area->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_NE(area->wordWrapMode(), QTextOption::NoWrap);
    // The text area's rectangle in window coordinates; mapTo() adds up the offsets of the widgets
    // in between.
    const QRect margins = QRect(area->mapTo(window, QPoint(0, 0)), area->size());
    EXPECT_EQ(margins.left(), 10);
    EXPECT_EQ(margins.top(), 10);
    // QRect::right() is left + width - 1, hence the extra 1. In a 700 pixel wide window an area
    // starting at 10 and 680 wide has right() 689, and 700 - 689 - 1 gives 10.
    EXPECT_EQ(window->width() - margins.right() - 1, 10);

    const QString text = area->toPlainText();
    EXPECT_TRUE(text.startsWith(QString("\n%1\n\n").arg(page.title_line)))
        << text.left(80).toStdString();
    const QStringList lines = text.split('\n');
    QStringList expected;
    for (const char* heading : page.headings) expected << QString::fromUtf8(heading);
    EXPECT_EQ(headings_of(lines), expected);

    // Each search starts after the previous match, which is what enforces the order: "1. PREPARE
    // THE PART" must come below "4. PERSPECTIVE CORRECTION". A step that is not found leaves the
    // start where it was, so the remaining steps are still checked.
    int from = 0;
    for (const char* step : page.steps) {
        int found = -1;
        for (int i = from; i < lines.size(); ++i) {
            // Indentation is ignored and only the beginning has to match, so the expected "STEP 1"
            // accepts a line that goes on with a description.
            if (lines[i].trimmed().startsWith(QString::fromUtf8(step))) {
                found = i;
                break;
            }
        }
        EXPECT_GE(found, 0) << step << " missing or out of order";
        if (found >= 0) from = found + 1;
    }

    // The text area shows the page from its first line.
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
    // The temporary string lives until the end of the full statement, so the pointer from c_str()
    // is valid throughout the call.
    keep(window, (std::string("help_") + page.name + ".png").c_str());
}

TEST_P(HelpPageTest, SectionsAreSeparatedByFullRuleLinesAndUseTheHouseMarks) {
    const PageCase& page = GetParam();
    QWidget* window = open_one(&parent, page.show);
    ASSERT_NE(window, nullptr);
    const QStringList lines = text_area(window)->toPlainText().split('\n');
    int rules = 0;
    for (int i = 0; i < lines.size(); ++i) {
        // Picks up a line holding even one rule character, so a rule that is too short, too long
        // or indented fails the comparison below. The heading search would merely pass over it.
        if (!lines[i].contains(QChar(0x2550))) continue;
        ++rules;
        EXPECT_EQ(lines[i], kRule) << "line " << i + 1 << " is not a rule of exactly 67 characters";
        // These two are fatal because the next check reads the lines on both sides of the rule; a
        // rule on the first or last line would index outside the list.
        ASSERT_GT(i, 0);
        ASSERT_LT(i + 1, lines.size());
        EXPECT_TRUE(lines[i - 1].isEmpty() && lines[i + 1].isEmpty()) << "rule at line " << i + 1;
    }
    // One rule per heading: a page with five headings must have five rules. This also catches a
    // page that has lost its rules altogether, for which the loop checks nothing.
    EXPECT_EQ(rules, static_cast<int>(page.headings.size()));

    // Bullets and tips, and every problem answered on the next line.
    const QString text = lines.join('\n');
    EXPECT_TRUE(text.contains(QString::fromUtf8("•")) || text.contains(QString::fromUtf8("✓")));
    // The pairing is checked both ways: a "Problem:" line must be followed directly by
    // "Solution:", and a "Solution:" line must directly follow a "Problem:". A problem text
    // running over two lines would therefore fail.
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith("Problem:")) {
            ASSERT_LT(i + 1, lines.size());
            EXPECT_TRUE(lines[i + 1].startsWith("Solution:")) << "after line " << i + 1;
        }
        if (lines[i].startsWith("Solution:")) {
            EXPECT_TRUE(i > 0 && lines[i - 1].startsWith("Problem:")) << "line " << i + 1;
        }
    }
    // The pairing loop passes when a page has no problems at all, so pages with a troubleshooting
    // section must show at least one. The general troubleshooting page is chosen by name, as its
    // last heading is "GENERAL TIPS". Comparing through std::string compares the characters, not
    // the pointers.
    if (page.headings.back() == std::string("TROUBLESHOOTING") ||
        std::string(page.name) == "troubleshooting") {
        EXPECT_TRUE(text.contains("\nProblem:"));
    }
}

TEST_P(HelpPageTest, TypingChangesNothing) {
    const PageCase& page = GetParam();
    QWidget* window = open_one(&parent, page.show);
    ASSERT_NE(window, nullptr);
    QPlainTextEdit* area = text_area(window);
    const QString before = area->toPlainText();
    area->setFocus();
    // Covers inserting, line breaks and deleting in both directions, then select all, cut and
    // paste, which in an editable area would remove or replace the whole page.
    QTest::keyClicks(area, "typed over the page");
    QTest::keyClick(area, Qt::Key_Return);
    QTest::keyClick(area, Qt::Key_Backspace);
    QTest::keyClick(area, Qt::Key_Delete);
    QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(area, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(area, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(area->toPlainText(), before);
}

TEST_P(HelpPageTest, TwoOpeningsGiveTwoWindowsAndCloseShutsOnlyOne) {
    const PageCase& page = GetParam();
    // QPointer turns null when its object is destroyed, so the test can ask whether a window is
    // gone without touching freed memory.
    QPointer<QWidget> first = open_one(&parent, page.show);
    QPointer<QWidget> second = open_one(&parent, page.show);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isVisible() && second->isVisible());

    QPushButton* close = nullptr;
    for (QPushButton* button : first->findChildren<QPushButton*>()) {
        if (button->text() == "Close") close = button;
    }
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    // Deletion requested with deleteLater() waits for an event loop, and none is running in the
    // test body. Delivering the pending DeferredDelete events here makes the window's destruction
    // visible to the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "a closed help window is freed";
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(second->isVisible());
}

TEST_P(HelpPageTest, RuleLinesFitTheWindowWithoutWrapping) {
    const PageCase& page = GetParam();
    QWidget* window = open_one(&parent, page.show);
    ASSERT_NE(window, nullptr);
    QPlainTextEdit* area = text_area(window);
    // Width left for text: the viewport already excludes the frame and a visible scroll bar, and
    // the document margin is taken off on both sides. A margin of 4 removes 8 pixels.
    const int usable =
        area->viewport()->width() - 2 * static_cast<int>(area->document()->documentMargin());
    EXPECT_LT(QFontMetrics(area->font()).horizontalAdvance(kRule), usable);
}

// Escape closes a help window as it would a dialog, whatever has the focus
// in it; the other help windows stay.
TEST_P(HelpPageTest, EscapeClosesTheWindow) {
    const PageCase& page = GetParam();
    QPointer<QWidget> kept = open_one(&parent, page.show);
    QPointer<QWidget> window = open_one(&parent, page.show);
    ASSERT_TRUE(kept && window);
    window->activateWindow();
    // Activation is carried out by the window system and may arrive later, and a widget gains real
    // keyboard focus only in the active window. Sending the key before that would test a different
    // situation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.data()));
    QPlainTextEdit* area = text_area(window);
    area->setFocus();
    // The key goes to the focused text area, not to the window, so Escape has to work even while
    // the read-only text holds the focus.
    QTest::keyClick(area, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    ASSERT_FALSE(kept.isNull());
    EXPECT_TRUE(kept->isVisible());
}

// The last argument names each case after its page, giving for example
// Pages/HelpPageTest.TypingChangesNothing/scale_calibration in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Pages, HelpPageTest, ::testing::ValuesIn(page_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AboutWindow, EscapeClosesIt) {
    QMainWindow parent;
    QPointer<QWidget> about = open_one(&parent, HelpDialogs::show_about);
    ASSERT_TRUE(about);
    about->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(about.data()));
    // Sent to the window itself; unlike the page test, no child is given the focus first.
    QTest::keyClick(about.data(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(about.isNull());
}

TEST(AboutWindow, CentredOnTheScreenWithItsLabelsAndFeatures) {
    QMainWindow parent;
    parent.setGeometry(20, 30, 300, 200);  // off-centre, so centring on it would show
    QWidget* about = open_one(&parent, HelpDialogs::show_about);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), "About Orvelle");
    EXPECT_EQ(about->size(), QSize(500, 400));
    EXPECT_EQ(about->parentWidget(), &parent);
    EXPECT_EQ(about->windowModality(), Qt::NonModal);

    const QRect screen = about->screen()->geometry();
    // The 250 and 200 are half of the 500 by 400 window checked above. On a 1920 by 1080 screen
    // starting at 0,0 the expected position is 960 - 250 = 710 and 540 - 200 = 340. The full
    // screen geometry is used, not the area left free by panels.
    EXPECT_EQ(about->pos(), QPoint(screen.x() + screen.width() / 2 - 250,
                                   screen.y() + screen.height() / 2 - 200));

    // Labels are looked up by their text. Indexing a std::map with a missing key would insert a
    // null pointer, so each lookup is preceded by a fatal count() check.
    std::map<QString, const QLabel*> labels;
    for (const QLabel* label : about->findChildren<QLabel*>()) labels[label->text()] = label;
    ASSERT_TRUE(labels.count("Orvelle"));
    EXPECT_EQ(labels["Orvelle"]->font().pointSize(), 18);
    EXPECT_TRUE(labels["Orvelle"]->font().bold());
    ASSERT_TRUE(labels.count("Version 1.0"));
    EXPECT_EQ(labels["Version 1.0"]->font().pointSize(), 12);

    const auto frames = about->findChildren<QGroupBox*>();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.front()->title(), "Features");
    const auto feature_labels = frames.front()->findChildren<QLabel*>();
    ASSERT_EQ(feature_labels.size(), 1);
    // The whole list is a single label with one feature per line, so the comparison covers the
    // wording, the bullets and the order.
    const QStringList features = feature_labels.front()->text().split('\n');
    const QStringList expected = {
        QString::fromUtf8("• Camera calibration for lens distortion correction"),
        QString::fromUtf8("• Perspective correction for camera angle compensation"),
        QString::fromUtf8("• Precision scale calibration with zoom/pan"),
        QString::fromUtf8("• Real-time image processing preview"),
        QString::fromUtf8("• Adjustable edge detection parameters"),
        QString::fromUtf8("• DXF export with organized layers"),
        QString::fromUtf8("• Live/Loaded/Processed view modes, all with zoom and pan"),
        QString::fromUtf8("• Named presets for different materials/thicknesses"),
        QString::fromUtf8("• Spatial grid calibration (beta)"),
    };
    EXPECT_EQ(features, expected);
    EXPECT_EQ(feature_labels.front()->font().pointSize(), 9);
    // Alignment is a set of flags; masking tests the horizontal part and leaves the vertical one
    // free.
    EXPECT_TRUE(feature_labels.front()->alignment() & Qt::AlignLeft);

    const QLabel* credits = nullptr;
    // Found by a library name it must mention, so the rest of the credits can be reworded without
    // changing the search.
    for (const auto& [text, label] : labels) {
        if (text.contains("OpenCV")) credits = label;
    }
    ASSERT_NE(credits, nullptr);
    for (const char* library : {"Qt", "OpenCV", "libharu", "nlohmann-json", "libzip"}) {
        EXPECT_TRUE(credits->text().contains(library)) << library;
    }
    EXPECT_EQ(credits->font().pointSize(), 9);

    // Everything fits: the Close button lies inside the window.
    QPushButton* close = about->findChild<QPushButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "Close");
    const QRect close_area(close->mapTo(about, QPoint(0, 0)), close->size());
    EXPECT_TRUE(about->rect().contains(close_area));
    keep(about, "help_about.png");

    // The raw pointer would dangle once the window is freed, so the guard has to be taken before
    // the click.
    QPointer<QWidget> guard = about;
    QTest::mouseClick(close, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

// The Help menu of the main window opens the pages, in menu order, on it.
class HelpMenuTest : public AppFixture {
  protected:
    // Menu title -> its entries, as the main window shows them.
    std::map<QString, QStringList> menu_entries() {
        // Only the top level of each menu is read: a submenu appears as an entry, but its own
        // entries do not. A menu with nothing except separators gets no key.
        std::map<QString, QStringList> entries;
        for (QAction* action : window->menuBar()->actions()) {
            if (QMenu* menu = action->menu()) {
                for (QAction* entry : menu->actions()) {
                    if (!entry->isSeparator()) entries[menu_text(menu)] << menu_text(entry);
                }
            }
        }
        return entries;
    }
};

TEST_F(HelpMenuTest, EachEntryOpensItsWindowOnTheMainWindow) {
    start(false);
    // In menu order, because the titles are collected while walking the menu and compared as a
    // list. Moving an entry in the Help menu means moving it here.
    const QStringList titles = {"Getting Started - Orvelle", "Camera Calibration Guide",
                                "Scale Calibration Guide",   "Perspective Correction Guide",
                                "Processing Settings Guide", "Controls Reference",
                                "Troubleshooting Guide",     "About Orvelle"};
    QStringList opened;
    QMenu* help = nullptr;
    for (QAction* action : window->menuBar()->actions()) {
        if (action->menu() != nullptr && menu_text(action) == "Help") help = action->menu();
    }
    ASSERT_NE(help, nullptr);
    for (QAction* entry : help->actions()) {
        if (entry->isSeparator()) continue;
        // Counts only windows whose parent is the main window; an entry that opens its page under
        // another parent gives zero and stops the test.
        const QList<QWidget*> added = opened_by(window.get(), [entry] { entry->trigger(); });
        ASSERT_EQ(added.size(), 1) << entry->text().toStdString();
        opened << added.front()->windowTitle();
    }
    EXPECT_EQ(opened, titles);
}

TEST_F(HelpMenuTest, MenuEntriesNamedInThePagesExist) {
    start(false);
    const std::map<QString, QStringList> entries = menu_entries();
    // Counts the references checked, so that the test cannot pass merely because it found none,
    // for instance after the arrow in the texts was changed.
    int references = 0;
    for (const PageCase& page : page_cases()) {
        QWidget* shown = open_one(window.get(), page.show);
        ASSERT_NE(shown, nullptr);
        // Lines are joined so that a reference broken over two lines reads whole.
        const QString text = text_area(shown)->toPlainText().split('\n').join(' ').simplified();
        for (const auto& [menu, labels] : entries) {
            const QString marker = menu + QString::fromUtf8(" → ");
            for (qsizetype at = text.indexOf(marker); at >= 0; at = text.indexOf(marker, at + 1)) {
                // With a menu called "Help", the text "SelfHelp → " contains the marker but names
                // something else. The continue still runs the loop's step, so the search moves on.
                if (at > 0 && text[at - 1].isLetter()) continue;  // part of a longer word
                const QString rest = text.mid(at + marker.size());
                bool known = false;
                for (const QString& label : labels) {
                    // The label must end where a word ends: "Set Scale" accepts "Set Scale, then"
                    // but not "Set Scaled". Ordinary prose may follow the label, so an exact match
                    // of the rest is not possible.
                    if (rest.startsWith(label) &&
                        (rest.size() == label.size() || !rest[label.size()].isLetterOrNumber())) {
                        known = true;
                    }
                }
                ++references;
                EXPECT_TRUE(known)
                    << page.name << ": " << marker.toStdString() << rest.left(50).toStdString();
            }
        }
        shown->close();
    }
    EXPECT_GT(references, 40) << "the pages should lead the reader through the menus";
}

}  // namespace
}  // namespace orvelle::testing
