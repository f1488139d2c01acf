// Processing > Inspect Against Drawing... in the window, against the command
// line's inspect on the same photo, settings and drawing.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "../inspect/cut_parts.h"
#include "../inspect/reference_files.h"
#include "cli_run.h"
#include "fakes/app_fixture.h"
#include "gui/inspection_window.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Looks through the entries of a menu bar menu titled "Processing" by their text; actions without
// a submenu are passed over. When nothing matches the result is nullptr, so callers assert on it
// before triggering.
QAction* processing_entry(QMainWindow& window, const QString& text) {
    for (QAction* menu : window.menuBar()->actions()) {
        if (menu_text(menu) != "Processing" || !menu->menu()) continue;
        for (QAction* action : menu->menu()->actions())
            if (menu_text(action) == text) return action;
    }
    return nullptr;
}

class InspectWindow : public AppFixture {};

TEST_F(InspectWindow, ShowsTheCommandLinesFiguresAndVerdicts) {
    if (!have_ezdxf()) GTEST_SKIP() << "ezdxf is not installed";
    start(false);
    const double ppi = 160;
    app->workspace().processor->set_scale(ppi);
    app->workspace().processor->threshold_method = "otsu";
    // The command line run further down is given neither the scale nor the threshold method, so it
    // can only match the window if both are saved first.
    ASSERT_TRUE(app->save_settings());
    const fs::path photo = home.path() / "plate.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), plate_photo(cut_plate(Defect::hole_moved),
                                                        {-50, {4, 3}, true}, ppi, {8, 6})));
    const fs::path reference = write_reference(home.path(), "lines_arcs");

    QAction* entry = processing_entry(*window, "Inspect Against Drawing...");
    ASSERT_NE(entry, nullptr);
    // Nothing to lay the drawing on before a run.
    entry->trigger();
    EXPECT_EQ(prompts.last().text.toStdString(), "Process an image first!");
    EXPECT_EQ(app->inspection_window.get(), nullptr);

    app->open_image_file(q(photo));
    app->process_image();
    ASSERT_TRUE(app->workspace().contours);
    // Drops the message checked above, then queues the answers for the file and the tolerance;
    // 0.005 has to stay equal to the --tolerance passed to the command line.
    prompts.clear();
    prompts.answer_file(q(reference));
    prompts.answer_real(0.005);
    entry->trigger();
    InspectionWindow* shown = app->inspection_window.get();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->verdict_label->text().contains("FAIL"));

    const CliRun run = run_cli({"inspect", "--as-captured", q(photo), "--reference", q(reference),
                                "--tolerance", "0.005", "--json"},
                               home.path());
    // Status 3 comes with a complete report here: the inspection ran, and one feature failed.
    ASSERT_EQ(run.status, 3) << run.err;
    const Json features = Json::parse(run.out).at(0).at("features");
    // Fatal on a mismatch, because the loop pairs table row and JSON feature by index.
    ASSERT_EQ(shown->table->rowCount(), static_cast<int>(features.size()));
    int failing = 0;
    for (int row = 0; row < shown->table->rowCount(); ++row) {
        const Json& f = features.at(row);
        EXPECT_EQ(shown->table->item(row, 0)->text().toStdString(), f.at("name"));
        // The cell's text has to read back as the JSON number to within a few last digits, so
        // rounding the deviation differently in either place fails here.
        EXPECT_DOUBLE_EQ(shown->table->item(row, 4)->text().toDouble(),
                         f.at("deviation").get<double>())
            << f.at("name");
        EXPECT_EQ(shown->table->item(row, 5)->text().toStdString(), f.at("verdict"));
        failing += f.at("verdict") == "fail" ? 1 : 0;
        // The moved hole, and only it, fails.
        const bool moved = f.at("kind") == "hole" &&
                           std::abs(f.at("nominal_diameter").get<double>() - 0.75) < 1e-6;
        EXPECT_EQ(f.at("verdict") == "fail", moved) << f.at("name");
    }
    // The row checks alone would also pass if the 0.75 hole were missing from the list, or listed
    // twice; the count rules out both.
    EXPECT_EQ(failing, 1);

    // The picture: the drawing over the photo with its whiskers, zoomable.
    shown->resize(1100, 650);
    shown->show();
    // Lets the pending resize and show events through, so that the first grab shows the canvas as
    // laid out and differs from the later one by the zoom.
    QApplication::processEvents();
    const QImage before = shown->canvas->grab().toImage();
    if (const char* folder = std::getenv("ORVELLE_SHOT_DIR")) {
        EXPECT_TRUE(shown->grab().save(QString(folder) + "/inspection_window.png"));
    }
    // An angle delta of 120 is one notch of an ordinary wheel, turned away from the user.
    QWheelEvent wheel(QPointF(200, 200), shown->canvas->mapToGlobal(QPointF(200, 200)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Delivered before the call returns, so the zoom can be read on the next line; the event stays
    // owned by the test.
    QApplication::sendEvent(shown->canvas, &wheel);
    EXPECT_GT(shown->canvas->zoom(), 1.0);
    EXPECT_NE(shown->canvas->grab().toImage(), before);
}

// On a 16 MP photo the windows keep painting while the drawing is laid on
// the part: no stretch of the inspection holds the event loop for long.
TEST_F(InspectWindow, KeepsTheWindowsPaintingOnALargePhoto) {
    if (!have_ezdxf()) GTEST_SKIP() << "ezdxf is not installed";
    start(false);
    // The density of the enlarged photo, not of the rendering: 16 x 12 in at 288 px/inch is 4608 x
    // 3456, while the rendering at 72 is 1152 x 864.
    const double ppi = 288;
    app->workspace().processor->set_scale(ppi);
    app->workspace().processor->threshold_method = "otsu";
    ASSERT_TRUE(app->save_settings());
    // Rendered at a quarter of the density and enlarged to the camera's
    // 4608 x 3456.
    const cv::Mat small =
        plate_photo(cut_plate(Defect::none), {30, {8, 6}, false}, ppi / 4, {16, 12});
    cv::Mat large;
    cv::resize(small, large, cv::Size(4608, 3456), 0, 0, cv::INTER_CUBIC);
    const fs::path photo = home.path() / "large.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), large));
    const fs::path reference = write_reference(home.path(), "lines_arcs");
    app->open_image_file(q(photo));
    app->process_image();
    // Without contours the entry would only prompt for an image to be processed, and there would
    // be no inspection to time.
    ASSERT_TRUE(app->workspace().contours);

    QAction* entry = processing_entry(*window, "Inspect Against Drawing...");
    ASSERT_NE(entry, nullptr);
    prompts.clear();
    prompts.answer_file(q(reference));
    prompts.answer_real(0.005);
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer tick;
    tick.setInterval(10);
    // A tick can only arrive when the event loop runs, so the gap between two ticks bounds how
    // long it was held. Ticks at 10, 20 and 95 ms give a longest gap of 75; a free loop still
    // shows about 10, the interval itself.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    // Started before the timer, so that the first gap is counted from zero, the initial value of
    // last.
    clock.start();
    tick.start();
    entry->trigger();
    const qint64 total = clock.elapsed();
    tick.stop();
    // Counts the stretch after the last tick too. If no tick came at all, last is still 0 and
    // longest becomes the whole time, which fails the check below; with a total of 350 ms the
    // limit is 175.
    longest = std::max(longest, total - last);
    InspectionWindow* shown = app->inspection_window.get();
    ASSERT_NE(shown, nullptr);
    EXPECT_GT(shown->table->rowCount(), 0);
    std::cerr << "inspection took " << total << " ms, the event loop held for at most " << longest
              << " ms\n";
    // The window's own set-up still holds the loop (about 60 of 350 ms on
    // an idle machine); the fit and the photo's decoding must not.
    EXPECT_LT(longest, total / 2) << "of " << total << " ms";
}

}  // namespace
}  // namespace orvelle::testing
