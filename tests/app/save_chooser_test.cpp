// The real save chooser of the Export command, driven on the offscreen
// platform: the offset field and its corner choice beside the file types.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "app/drawing_types.h"
#include "fakes/temp_home.h"
#include "platform/prompts.h"

namespace orvelle::testing {
namespace {

// Runs `step` on the chooser once it is open (it runs its own event loop).
void when_open(std::function<void(QFileDialog&)> step) {
    // The chooser blocks inside the call that opens it, so a step has to be queued beforehand. The
    // timer looks every 20 ms and passes over each tick at which the active modal widget is not a
    // QFileDialog.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // Stopped before the step runs, so that an event loop spun by the step cannot start it
            // a second time. The timer is deleted later because this lambda is still running from
            // its signal.
            timer->stop();
            timer->deleteLater();
            step(*dialog);
        }
    });
    timer->start();
}

TEST(SaveChooser, TheOffsetIsTypedBesideTheTypesThatTakeIt) {
    const TempDir dir;
    DialogPrompts prompts;
    // Both start as the opposite of what is expected below, so a step that never ran fails the
    // test.
    bool lines_offer = true, r12_offer = false;
    when_open([&](QFileDialog& dialog) {
        auto* offset = dialog.findChild<QLineEdit*>("offset");
        auto* corners = dialog.findChild<QComboBox*>("offset_corners");
        ASSERT_NE(offset, nullptr);
        ASSERT_NE(corners, nullptr);
        const QStringList filters = drawing_type_filters();
        lines_offer = offset->isEnabled();
        dialog.selectNameFilter(filters[3]);
        // Choosing a filter in code does not raise filterSelected as a user's pick does, so the
        // signal is emitted by hand.
        emit dialog.filterSelected(filters[3]);
        r12_offer = offset->isEnabled();
        offset->setText("-0.2mm");
        corners->setCurrentIndex(1);
        dialog.selectFile(QString::fromStdString((dir.path() / "cut.dxf").string()));
        // QFileDialog keeps accept() protected; invoking the slot by name gets round that and lets
        // the blocked call below return.
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    // Opens at type 0, which is not among the offset types {1, 2, 3}, so the field starts
    // disabled; filter 3 is among them and enables it.
    const std::optional<SaveChoice> choice = prompts.choose_save_file_with_option(
        nullptr, "Save DXF File", QString::fromStdString(dir.path().string()), "part.dxf",
        drawing_type_filters(), 0, "One drawing per part (closed outlines)", false,
        per_part_types(), {"0.01", false, {1, 2, 3}}, {});
    EXPECT_FALSE(lines_offer);
    EXPECT_TRUE(r12_offer);
    ASSERT_TRUE(choice.has_value());
    // The type comes back as the index into the filter list, here that of filters[3].
    EXPECT_EQ(choice->type, 3);
    EXPECT_EQ(choice->offset, "-0.2mm");
    EXPECT_TRUE(choice->round_corners);
    EXPECT_TRUE(choice->path.endsWith(".dxf")) << choice->path.toStdString();
}

// The title and the summary line follow the type picked and the tick, from
// the first look on: a tick kept from the last export is in sight.
TEST(SaveChooser, TheTitleAndSummaryFollowTheTypeAndTheTick) {
    const TempDir dir;
    DialogPrompts prompts;
    QStringList titles, lines;
    bool summary_shown = false;
    when_open([&](QFileDialog& dialog) {
        auto* summary = dialog.findChild<QLabel*>("save_summary");
        auto* tick = dialog.findChild<QCheckBox*>();
        ASSERT_NE(summary, nullptr);
        ASSERT_NE(tick, nullptr);
        summary_shown = summary->isVisibleTo(&dialog);
        const QStringList filters = drawing_type_filters();
        titles << dialog.windowTitle();
        lines << summary->text();
        tick->setChecked(false);
        titles << dialog.windowTitle();
        lines << summary->text();
        // Ticked again so that the last look pairs a set tick with type 0: an "all" there must
        // come from the type.
        tick->setChecked(true);
        if (const char* folder = std::getenv("ORVELLE_SHOT_DIR")) {
            dialog.resize(900, 560);
            EXPECT_TRUE(dialog.grab().save(QString(folder) + "/save_chooser_summary.png"));
        }
        dialog.selectNameFilter(filters[0]);
        emit dialog.filterSelected(filters[0]);
        titles << dialog.windowTitle();
        lines << summary->text();
        QMetaObject::invokeMethod(&dialog, "reject");
    });
    // Both functions echo their arguments, so each text read back shows which type and tick the
    // chooser passed: type 2 with the tick set gives "type 2, each".
    const SaveSummary summary{
        [](int type) { return QString("Save %1").arg(type); },
        [](int type, bool per_part) {
            return QString("type %1, %2").arg(type).arg(per_part ? "each" : "all");
        }};
    const std::optional<SaveChoice> choice = prompts.choose_save_file_with_option(
        nullptr, "Save SVG File", QString::fromStdString(dir.path().string()), "part.svg",
        drawing_type_filters(), 2, "One drawing per part (closed outlines)", true, per_part_types(),
        {"", false, {0, 1, 2, 3}}, summary);
    // A rejected chooser gives no choice at all.
    EXPECT_FALSE(choice.has_value());
    EXPECT_TRUE(summary_shown);
    EXPECT_EQ(titles, QStringList({"Save 2", "Save 2", "Save 0"}));
    // The lines drawing has no drawing per part, whatever the tick.
    EXPECT_EQ(lines, QStringList({"type 2, each", "type 2, all", "type 0, all"}));
}

}  // namespace
}  // namespace orvelle::testing
