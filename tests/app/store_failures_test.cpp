// Failures that would otherwise only reach standard output, which the
// windowed build does not have: each is shown in a box.
#include <QAction>
#include <QMenu>
#include <QSlider>
#include <fstream>

#include "fakes/app_fixture.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Kind = ScriptedPrompts::Kind;

class StoreFailuresTest : public AppFixture {
  protected:
    QAction* skip_dialogs_entry() {
        for (QAction* action : app->widgets().process_menu->actions()) {
            if (menu_text(action).startsWith("Skip Dialogs")) return action;
        }
        ADD_FAILURE() << "no Skip Dialogs entry";
        return nullptr;
    }

    // A folder in the store's place: every write of it fails, also for root.
    static void block(const fs::path& store) {
        fs::remove(store);
        fs::create_directories(store / "occupied");
    }

    std::vector<ScriptedPrompts::Shown> error_boxes() const {
        std::vector<ScriptedPrompts::Shown> boxes;
        for (const auto& shown : prompts.shown())
            if (shown.kind == Kind::Error) boxes.push_back(shown);
        return boxes;
    }
};

TEST_F(StoreFailuresTest, AFailingStoreIsShownOncePerFileNamingTheReason) {
    start();
    const fs::path settings = app->get_settings_file();
    const fs::path prefs = app->get_app_prefs_file();
    block(settings);
    block(prefs);
    std::string reason;
    ASSERT_FALSE(app->save_settings(&reason));  // the caller's own report: no box
    prompts.clear();

    // A slider drag saves on every step.
    for (int value : {10, 11, 12, 13}) app->widgets().brightness_slider->setValue(value);
    skip_dialogs_entry()->trigger();
    skip_dialogs_entry()->trigger();

    const auto boxes = error_boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(prompts.shown().size(), 2u);
    EXPECT_TRUE(boxes[0].text.contains(QString::fromStdString(settings.string())));
    EXPECT_TRUE(boxes[0].text.contains(QString::fromStdString(reason))) << reason;
    EXPECT_TRUE(boxes[1].text.contains(QString::fromStdString(prefs.string())));
    EXPECT_FALSE(boxes[1].text.contains(QString::fromStdString(settings.string())));
    for (const auto& box : boxes) EXPECT_EQ(box.parent, window.get());
    EXPECT_EQ(app->settings().brightness, 13);  // the running value stays

    // The explicit command still answers for itself every time.
    prompts.clear();
    app->save_current_as_default();
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().kind, Kind::Error);

    // Once the store can be written again, saving works without a box.
    fs::remove_all(settings);
    prompts.clear();
    app->widgets().brightness_slider->setValue(20);
    EXPECT_TRUE(fs::is_regular_file(settings));
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(StoreFailuresTest, FilesTheSystemCannotOpenAreReported) {
    start();
    const fs::path picture = home.path() / "shot.png";
    std::ofstream(picture) << "x";
    desktop.fails = true;
    const struct {
        const char* name;
        void (CameraApp::*command)();
        std::optional<std::string>& (*file)(CameraApp&);
    } cases[] = {
        {"View Capture", &CameraApp::view_last_capture,
         [](CameraApp& a) -> std::optional<std::string>& { return a.workspace().picture; }},
        {"View Processed", &CameraApp::view_processed,
         [](CameraApp& a) -> std::optional<std::string>& { return a.processed_image; }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.file(*app) = picture.string();
        prompts.clear();
        ((*app).*(c.command))();
        ASSERT_EQ(prompts.shown().size(), 1u);
        EXPECT_EQ(prompts.last().kind, Kind::Error);
        EXPECT_TRUE(prompts.last().text.contains(QString::fromStdString(picture.string())));

        // An open that works stays silent.
        desktop.fails = false;
        prompts.clear();
        ((*app).*(c.command))();
        EXPECT_TRUE(prompts.shown().empty());
        desktop.fails = true;
    }
}

}  // namespace
}  // namespace orvelle::testing
