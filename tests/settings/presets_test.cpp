/*
 * Drives the app's preset commands and compares three things: the prompts they raise, the entries
 * of the modal list window, and the text of presets.json in the fixture's config folder. Answers
 * to prompts are queued before the command that asks for them. Clicks are queued the same way:
 * when_modal takes a callback before manage_presets opens the window, and that callback copies
 * what it sees into locals that are checked once manage_presets has returned. The prompt record
 * grows from call to call, so a test clears it before a step whose prompts it counts or picks by
 * index.
 */
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>

#include "fakes/app_fixture.h"
#include "platform/file_lock.h"
#include "settings_test_support.h"
#include "support/config_lock.h"
#include "support/json_store.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Kind = ScriptedPrompts::Kind;

// The entries drawn as chosen.
QStringList highlighted(QWidget* window) {
    // Reads the selection and not the current item: Qt keeps the two apart, and a row can be
    // current without being drawn as chosen.
    QStringList names;
    for (const QListWidgetItem* item : window->findChild<QListWidget*>()->selectedItems())
        names << item->text();
    return names;
}

// Names come back in row order, so a comparison with a QStringList checks the sorting as well as
// the content.
QStringList listed(QWidget* window) {
    QStringList names;
    auto* list = window->findChild<QListWidget*>();
    for (int row = 0; row < list->count(); ++row) names << list->item(row)->text();
    return names;
}

// The match is exact because one test lists both "Alpha" and "alpha". A failed ASSERT returns from
// this helper alone; the caller's callback carries on with its next line. Setting the current item
// also selects it, as a user's click would.
void select(QWidget* window, const QString& name) {
    auto* list = window->findChild<QListWidget*>();
    const auto found = list->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    list->setCurrentItem(found.front());
}

// Presses the first button whose text is exactly the one given. It returns straight after the
// click, since the handler may close the window and the remaining buttons need not be looked at. A
// missing button is recorded as a failure without stopping the callback.
void click(QWidget* window, const QString& text) {
    for (auto* button : window->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

class PresetsTest : public AppFixture {
  protected:
    fs::path presets_file() const { return config_dir_of(home) / "presets.json"; }

    // The answers are queued in the order the app asks: the name first, then Yes or No. Passing
    // overwrite also checks that the question was asked, because an answer left in the queue fails
    // the last line. Leave it out when the name is expected to be new.
    void save_preset(const QString& typed, std::optional<bool> overwrite = std::nullopt) {
        prompts.answer_text(typed);
        if (overwrite) prompts.answer_yes_no(*overwrite);
        app->save_current_as_preset();
        EXPECT_TRUE(prompts.all_answers_used());
    }

    // Json is an ordered_json, so the keys come back in file order; a plain nlohmann::json would
    // sort them and hide a lost place. The parsed value needs its own variable because items()
    // refers to it throughout the loop.
    std::vector<std::string> stored_names() const {
        std::vector<std::string> names;
        const Json presets = read_json_store(presets_file());
        for (const auto& item : presets.items()) names.push_back(item.key());
        return names;
    }
};

TEST_F(PresetsTest, SavedNamesAreTrimmedKeptInOrderAndOverwritingKeepsThePlace) {
    start();
    app->settings().epsilon = 0.002;
    save_preset("  Steel plate \t");
    EXPECT_EQ(prompts.last().title, "Saved");
    EXPECT_EQ(prompts.last().text, "Preset 'Steel plate' saved.");
    const ScriptedPrompts::Shown& asked = prompts.shown().front();
    EXPECT_EQ(asked.kind, Kind::Text);
    EXPECT_EQ(asked.title, "Save Preset");
    EXPECT_EQ(asked.text, "Enter a name for this preset:");

    app->settings().epsilon = 0.003;
    save_preset("Ω Aluminium 😀");
    save_preset("alpha");
    EXPECT_EQ(stored_names(), (std::vector<std::string>{"Steel plate", "Ω Aluminium 😀", "alpha"}));
    // The file is ASCII in Python's form; each preset is a whole record.
    const std::string text = read_file(presets_file());
    // The first character fits one escape, 03a9. The emoji, U+1F600, needs a surrogate pair: less
    // 0x10000 it is 0xF600, whose upper ten bits 0x3D give d83d and lower ten bits 0x200 give
    // de00. The match also fixes the indent at eight spaces for a record's fields and
    // scale_multiplier as the first of them.
    EXPECT_NE(
        text.find("\"\\u03a9 Aluminium \\ud83d\\ude00\": {\n        \"scale_multiplier\": 1.0,"),
        std::string::npos);
    EXPECT_EQ(python_rewrite(presets_file()), text);
    EXPECT_EQ(read_json_store(presets_file())["Steel plate"]["epsilon"], 0.002);

    // Overwrite: Yes keeps the place and stores the new values.
    app->settings().epsilon = 0.004;
    // With the record cleared, index 0 is the name question and index 1 the overwrite question.
    prompts.clear();
    save_preset("Steel plate", true);
    EXPECT_EQ(prompts.shown()[1].title, "Overwrite?");
    EXPECT_EQ(prompts.shown()[1].text,
              "A preset named 'Steel plate' already exists.\n\nOverwrite it?");
    EXPECT_EQ(stored_names(), (std::vector<std::string>{"Steel plate", "Ω Aluminium 😀", "alpha"}));
    EXPECT_EQ(read_json_store(presets_file())["Steel plate"]["epsilon"], 0.004);

    // No leaves the file untouched; names are compared exactly.
    const std::string before = read_file(presets_file());
    // The new value makes a wrong write visible: with epsilon still 0.004 an overwrite would
    // produce the same text and the comparison would pass.
    app->settings().epsilon = 0.005;
    save_preset("Steel plate", false);
    EXPECT_EQ(read_file(presets_file()), before);
    // No overwrite answer is queued, so the different capital must make this a new preset, the
    // fourth after the three above.
    save_preset("steel plate");
    EXPECT_EQ(stored_names().size(), 4u);
}

TEST_F(PresetsTest, CancelledOrBlankNamesSaveNothing) {
    start();
    // Cancel is queued by hand because save_preset can only queue typed text.
    prompts.answer_cancel();
    app->save_current_as_preset();
    for (const char* typed : {"", "   "}) save_preset(typed);
    EXPECT_FALSE(fs::exists(presets_file()));
    EXPECT_EQ(prompts.count(Kind::Info), 0);
}

TEST_F(PresetsTest, UnreadablePresetsFileIsNeverReplaced) {
    start();
    // The first content fails to parse; the second is valid JSON but an array, so it has no names
    // to look up. Both must be treated as unreadable.
    const struct {
        const char* name;
        const char* content;
    } cases[] = {{"truncated", "{\n    \"Steel\": {\n        \"epsilon\": 0.0"},
                 {"not an object", "[1, 2]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(presets_file(), c.content);
        prompts.clear();
        StdoutCapture out;
        save_preset("New one");
        EXPECT_NE(out.take().find("Could not load presets: "), std::string::npos);
        EXPECT_EQ(read_file(presets_file()), c.content);
        ASSERT_EQ(prompts.count(Kind::Error), 1);
        EXPECT_EQ(prompts.last().title, "Error");
        EXPECT_TRUE(prompts.last().text.contains(QString::fromStdString(presets_file().string())));
        EXPECT_EQ(prompts.count(Kind::Info), 0);

        // Managing says the file is unreadable; "no presets yet" would be untrue.
        prompts.clear();
        app->manage_presets();
        ASSERT_EQ(prompts.shown().size(), 1u);
        EXPECT_EQ(prompts.last().kind, Kind::Error);
        EXPECT_EQ(prompts.last().title, "Error");
        EXPECT_TRUE(prompts.last().text.contains(QString::fromStdString(presets_file().string())));
        // Reading the same file again yields the reader's own message, so the prompt is held to
        // that wording without a copy of it here.
        try {
            read_json_store(presets_file());
        } catch (const std::runtime_error& error) {
            EXPECT_TRUE(prompts.last().text.contains(QString::fromStdString(error.what())));
        }
        EXPECT_EQ(read_file(presets_file()), c.content);
    }
}

TEST_F(PresetsTest, NoPresetsWhenTheFileIsMissing) {
    start();
    app->manage_presets();
    EXPECT_EQ(prompts.last().kind, Kind::Info);
    EXPECT_EQ(prompts.last().title, "No Presets");
    EXPECT_EQ(prompts.last().text,
              "You haven't saved any presets yet.\n\nUse Presets > Save Current as New Preset to "
              "create one.");
}

TEST_F(PresetsTest, ManageListsByCharacterCodeAndLoadsTheSelectedRecord) {
    start();
    for (const char* name : {"beta", "Ärger", "Alpha", "alpha", "Zed"}) save_preset(name);
    // The record is edited on disk so that its values differ from the running settings; otherwise
    // a load that did nothing could pass.
    Json presets = read_json_store(presets_file());
    presets["alpha"]["epsilon"] = 0.0075;
    presets["alpha"]["brightness"] = 25;
    presets["alpha"]["perspective_matrix"] = nullptr;
    write_json_store(presets_file(), presets);
    // A matrix is set in the running settings so that the preset's null has something to clear.
    app->settings().perspective_matrix = cv::Mat::eye(3, 3, CV_64F);
    app->settings().perspective_size = cv::Size(8, 8);

    prompts.clear();
    QStringList shown, chosen_at_start, chosen_after_click;
    QString title;
    QSize size;
    // The callback must be registered first, since manage_presets does not return until the window
    // closes. Capturing by reference works because the locals outlive that call.
    when_modal([&](QWidget* window) {
        title = window->windowTitle();
        size = window->size();
        shown = listed(window);
        chosen_at_start = highlighted(window);
        if (const char* folder = std::getenv("ORVELLE_SHOT_DIR")) {
            EXPECT_TRUE(window->grab().save(QString(folder) + "/manage_presets.png"));
        }
        select(window, "alpha");
        chosen_after_click = highlighted(window);
        click(window, "Load Selected");
    });
    app->manage_presets();
    EXPECT_EQ(title, "Manage Presets");
    EXPECT_EQ(size, QSize(350, 420));
    // Capitals come before small letters: A is 0x41, Z 0x5A, a 0x61, b 0x62, and Ä, at 0xC4,
    // follows them all. A locale-aware sort would put Ärger near Alpha.
    EXPECT_EQ(shown, QStringList({"Alpha", "Zed", "alpha", "beta", "Ärger"}));
    // What looks chosen is what Load takes: the first entry at the start.
    EXPECT_EQ(chosen_at_start, QStringList({"Alpha"}));
    EXPECT_EQ(chosen_after_click, QStringList({"alpha"}));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].title, "Loaded");
    EXPECT_EQ(prompts.shown()[0].text, "Preset 'alpha' applied.");
    EXPECT_EQ(app->settings().epsilon, 0.0075);
    EXPECT_EQ(app->widgets().brightness_slider->value(), 25);
    EXPECT_FALSE(app->settings().perspective_matrix);
    // Loading changes the running settings only.
    EXPECT_FALSE(fs::exists(config_dir_of(home) / "user_settings.json"));
}

// A preset keeps its unit: a millimetre preset loads millimetres.
TEST_F(PresetsTest, APresetCarriesItsUnit) {
    start();
    app->units = LengthUnit::millimetres;
    save_preset("metric");
    app->units = LengthUnit::inches;
    save_preset("imperial");
    EXPECT_EQ(read_json_store(presets_file())["metric"]["units"], "mm");
    EXPECT_EQ(read_json_store(presets_file())["imperial"]["units"], "in");
    // The running unit is inches after the second save, so loading "metric" first has to change
    // it, and "imperial" has to change it back. In the other order the first check would pass
    // without a load.
    for (const auto& [name, unit] : {std::pair{"metric", LengthUnit::millimetres},
                                     std::pair{"imperial", LengthUnit::inches}}) {
        // The init capture makes the QString that select needs and avoids capturing a structured
        // binding directly, which C++ before C++20 does not allow.
        when_modal([name = QString(name)](QWidget* window) {
            select(window, name);
            click(window, "Load Selected");
        });
        app->manage_presets();
        EXPECT_EQ(app->units, unit) << name;
    }
}

TEST_F(PresetsTest, DeleteAsksRemovesAndKeepsTheWindowOpenUntilClose) {
    start();
    for (const char* name : {"one", "two"}) save_preset(name);
    prompts.clear();
    // Three answers serve four presses of Delete: the fourth finds an empty list and must report
    // that nothing is selected instead of asking.
    prompts.answer_yes_no(false);
    prompts.answer_yes_no(true);
    prompts.answer_yes_no(true);
    QStringList after_no, after_first, after_last;
    QStringList chosen_after_first;
    when_modal([&](QWidget* window) {
        select(window, "one");
        click(window, "Delete Selected");  // No
        after_no = listed(window);
        click(window, "Delete Selected");  // Yes
        after_first = listed(window);
        // The entry left is the one shown chosen, and the one deleted next.
        chosen_after_first = highlighted(window);
        // Nothing is selected by hand here, so this press depends on the window having chosen
        // "two" itself after "one" went.
        click(window, "Delete Selected");  // Yes
        after_last = listed(window);
        click(window, "Delete Selected");  // nothing left to choose
        EXPECT_TRUE(window->isVisible());
        click(window, "Close");
    });
    app->manage_presets();
    EXPECT_EQ(after_no, QStringList({"one", "two"}));
    EXPECT_EQ(after_first, QStringList({"two"}));
    EXPECT_EQ(chosen_after_first, QStringList({"two"}));
    EXPECT_TRUE(after_last.isEmpty());
    EXPECT_EQ(prompts.shown()[0].title, "Delete Preset?");
    EXPECT_EQ(prompts.shown()[0].text, "Delete preset 'one'? This cannot be undone.");
    EXPECT_EQ(prompts.last().title, "No Selection");
    EXPECT_EQ(prompts.last().text, "Select a preset first.");
    // Deleting the last preset leaves an empty object, not a missing file; the next opening must
    // treat both as having no presets.
    EXPECT_EQ(read_file(presets_file()), "{}");

    prompts.clear();
    app->manage_presets();
    EXPECT_EQ(prompts.last().title, "No Presets");
}

// Another window saves presets too: a change here keeps what it saved since
// this one read the file, and waits for its lock instead of writing through it.
TEST_F(PresetsTest, ChangesKeepAnotherWindowsPresetsAndWaitForItsLock) {
    start();
    save_preset("ours");
    const Json record = app->get_current_settings_dict();
    prompts.clear();
    prompts.answer_yes_no(true);
    when_modal([&](QWidget* window) {
        // Saved by the other window while this one shows its list.
        write_json_store(presets_file(), Json{{"ours", record}, {"theirs", record}});
        // The window's list was read before "theirs" was written. Deleting from that older copy
        // would leave an empty file, so the delete has to start from what is on disk now.
        select(window, "ours");
        click(window, "Delete Selected");
        click(window, "Close");
    });
    app->manage_presets();
    EXPECT_EQ(stored_names(), std::vector<std::string>({"theirs"}));

    // A short wait lets the blocked save give up after 200 ms. The test holds the lock itself, in
    // place of the other window, until reset() releases it.
    app->store_lock_wait = std::chrono::milliseconds(200);
    std::optional<FileLock> other = FileLock::try_lock(config_dir_of(home) / kConfigLockName);
    ASSERT_TRUE(other);
    const std::string before = read_file(presets_file());
    prompts.clear();
    save_preset("late");
    EXPECT_EQ(read_file(presets_file()), before);
    ASSERT_EQ(prompts.count(Kind::Error), 1);
    EXPECT_TRUE(prompts.last().text.startsWith(
        "Could not save presets:\nAnother Orvelle program is writing the config folder"))
        << prompts.last().text.toStdString();
    EXPECT_EQ(prompts.count(Kind::Info), 0);

    other.reset();
    prompts.clear();
    save_preset("late");
    EXPECT_EQ(prompts.last().text, "Preset 'late' saved.");
    EXPECT_EQ(stored_names(), std::vector<std::string>({"theirs", "late"}));
}

TEST_F(PresetsTest, FailedWritesShowTheErrorAndKeepThePreviousFile) {
    start();
    save_preset("kept");
    const std::string before = read_file(presets_file());
    prompts.clear();
    {
        // The present file would still fit with ten bytes to spare, but a second whole record does
        // not. The limit ends with the block, before the file is read back.
        FileSizeLimit limit(before.size() + 10);  // the second preset does not fit
        save_preset("lost");
    }
    EXPECT_EQ(read_file(presets_file()), before);
    ASSERT_EQ(prompts.count(Kind::Error), 1);
    EXPECT_EQ(prompts.last().title, "Error");
    EXPECT_TRUE(prompts.last().text.startsWith("Could not save presets:\n"))
        << prompts.last().text.toStdString();
    EXPECT_EQ(prompts.count(Kind::Info), 0);  // no "Saved" after a failed write

    // Deleting while the file cannot be written: the name leaves the list of
    // this opening, the file keeps it.
    prompts.clear();
    prompts.answer_yes_no(true);
    QStringList after;
    when_modal([&](QWidget* window) {
        select(window, "kept");
        // One byte is too little even for the "{}" that deleting the only preset would write. The
        // limit lasts until the callback returns, so it covers the delete.
        FileSizeLimit limit(1);
        click(window, "Delete Selected");
        after = listed(window);
        click(window, "Close");
    });
    app->manage_presets();
    EXPECT_TRUE(after.isEmpty());
    EXPECT_EQ(prompts.last().kind, Kind::Error);
    EXPECT_EQ(read_file(presets_file()), before);
}

TEST_F(PresetsTest, PresetWithUnusableValuesAppliesTheRestAndSaysWhich) {
    start();
    write_text(presets_file(),
               R"({"hand edited": {"epsilon": 0.006, "brightness": "high", "contrast": 2.0},
                                   "not a record": 5})");
    QStringList texts;
    // The order matters for the checks after the loop: the second preset holds no fields, so
    // epsilon and contrast must still have the values the first one applied.
    for (const char* name : {"hand edited", "not a record"}) {
        prompts.clear();
        when_modal([&](QWidget* window) {
            select(window, name);
            click(window, "Load Selected");
        });
        app->manage_presets();
        ASSERT_EQ(prompts.shown().size(), 1u);
        EXPECT_EQ(prompts.last().kind, Kind::Warning);
        EXPECT_EQ(prompts.last().title, "Loaded");
        EXPECT_TRUE(prompts.last().text.startsWith("Preset '" + QString(name) + "' applied.\n\n"));
        texts << prompts.last().text;
    }
    EXPECT_TRUE(texts[0].contains("\"brightness\"")) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].contains("not a JSON object")) << texts[1].toStdString();
    EXPECT_EQ(app->settings().epsilon, 0.006);
    EXPECT_EQ(app->settings().contrast, 2.0);
    // The text "high" is no number, so brightness is expected at 0 while its neighbours in the
    // same record take effect.
    EXPECT_EQ(app->settings().brightness, 0);
}

}  // namespace
}  // namespace orvelle::testing
