// The processed view after a run on a photo of six parts: the panels laid
// out to fill the view, one panel on its own, zoom over the whole view, and
// the measured figures beside it without scrolling. Screenshots go to
// $ORVELLE_SHOT_DIR when set.
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>

#include "app/camera_view.h"
#include "fakes/app_fixture.h"
#include "fakes/forwarding_prompts.h"
#include "platform/prompts.h"
#include "processing/board_photo.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;

// Six parts on a board darker toward the corners: plates with a hole and a
// slot, a washer, a bar with three holes, a triangle with a sharp and a
// rounded corner, an L.
cv::Mat six_part_photo() {
    const cv::Size size(1500, 1000);
    std::vector<PaintedRegion> regions;
    const auto add = [&regions](const Placement& p, std::vector<InchPolygon> shapes) {
        for (std::size_t i = 0; i < shapes.size(); ++i)
            regions.push_back({p.to_pixels(shapes[i]), i == 0});
    };
    add({{60, 330}, 2.0}, {DrawnPlate::outline(), DrawnPlate::hole(), DrawnPlate::slot()});
    add({{560, 320}, -1.0}, {DrawnPlate::outline(), DrawnPlate::hole(), DrawnPlate::slot()});
    add({{1060, 320}}, {inch_circle({1.5, 1.5}, 3.0), inch_circle({1.5, 1.5}, 1.2)});
    add({{80, 620}, 0.5}, {inch_rectangle(0, 0, 5.0, 0.8), inch_circle({0.6, 0.4}, 0.4),
                           inch_circle({2.5, 0.4}, 0.4), inch_circle({4.4, 0.4}, 0.4)});
    InchPolygon triangle{{0, 0}, {3.0, 0}};
    for (int i = 0; i <= 20; ++i) {
        const double a = CV_PI * i / 20.0;  // the top corner rounded
        triangle.emplace_back(0.4 + 0.4 * std::cos(a), 2.0 + 0.4 * std::sin(a));
    }
    add({{700, 900}, 3.0}, {triangle});
    add({{1100, 930}, -2.0},
        {InchPolygon{{0, 0}, {3.0, 0}, {3.0, 0.8}, {0.8, 0.8}, {0.8, 2.8}, {0, 2.8}}});
    cv::Mat photo = painted_board_photo(size, regions);
    darken_toward_corners(photo, 0.2);
    return photo;
}

// The diameter in a "⌀1.202 inches" text, checked for its sign and unit;
// NaN when the text is not of that form.
double diameter_in(const std::string& text, const std::string& unit) {
    const std::string sign = "⌀";
    if (text.rfind(sign, 0) != 0 || !text.ends_with(unit)) return std::nan("");
    return std::stod(text.substr(sign.size(), text.size() - sign.size() - unit.size()));
}

// The scripted prompts, but the export's save chooser is the real one.
class RealSaveChooser final : public ForwardingPrompts {
  public:
    explicit RealSaveChooser(ScriptedPrompts& inner) : ForwardingPrompts(inner) {}
    std::optional<SaveChoice> choose_save_file_with_option(QWidget* p, const QString& t,
                                                           const QString& s, const QString& n,
                                                           const QStringList& f, int i,
                                                           const QString& c, bool b,
                                                           const QList<int>& k, const SaveOffset& o,
                                                           const SaveSummary& m) override {
        return real_.choose_save_file_with_option(p, t, s, n, f, i, c, b, k, o, m);
    }

  private:
    DialogPrompts real_;
};

class ResultViewTest : public AppFixture {
  protected:
    void run_on_six_parts() {
        start(false);
        app->workspace().processor->threshold_method = "otsu";
        const fs::path file = home.path() / "six_parts.png";
        cv::imwrite(file.string(), six_part_photo());
        app->open_image_file(QString::fromStdString(file.string()));
        app->process_image();
        prompts.clear();
        ASSERT_EQ(app->workspace().processor->last_outer_count, 6);
    }

    void choose_panels(const QString& text) {
        const int row = app->widgets().panel_choice->findText(text);
        ASSERT_GE(row, 0) << text.toStdString();
        app->widgets().panel_choice->setCurrentIndex(row);
        emit app->widgets().panel_choice->activated(row);
    }

    // The rectangle of non-black pixels in the view.
    QRect drawn_area() const {
        const QImage& image = app->widgets().canvas->picture();
        int left = image.width(), top = image.height(), right = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if ((image.pixel(x, y) & 0xFFFFFF) == 0) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        return QRect(QPoint(left, top), QPoint(right, bottom));
    }

    // The picture covers the view, up to the pixel the fitting truncates.
    void expect_fills(QSize view) const {
        const QRect drawn = drawn_area();
        EXPECT_EQ(drawn.topLeft(), QPoint(0, 0));
        EXPECT_GE(drawn.width(), view.width() - 2);
        EXPECT_GE(drawn.height(), view.height() - 2);
    }

    int red_pixels() const {
        const QImage& image = app->widgets().canvas->picture();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 180 && c.green() < 90 && c.blue() < 90;
            }
        }
        return count;
    }

    int green_pixels() const {
        const QImage& image = app->widgets().canvas->picture();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.green() > 200 && c.red() < 80 && c.blue() < 80;
            }
        }
        return count;
    }

    void keep(const char* name) {
        if (const char* folder = std::getenv("ORVELLE_SHOT_DIR")) {
            EXPECT_TRUE(window->grab().save(QString(folder) + "/" + name));
        }
    }
};

TEST_F(ResultViewTest, ThePanelsFillTheViewAndOneCanBeShownAlone) {
    run_on_six_parts();
    ASSERT_EQ(app->view_mode.get(), kProcessedImage);
    EXPECT_TRUE(app->widgets().panel_choice->isEnabled());
    const QSize view = app->widgets().canvas->size();
    // Three 3:2 panels in a view near 4:3: two by two, each half the width,
    // where a row of three would leave a strip under a third of the height.
    const QRect all = drawn_area();
    EXPECT_GT(all.height(), view.height() / 2);
    EXPECT_GT(all.width(), view.width() / 2);

    choose_panels("Detected Edges");
    const QRect edges = drawn_area();
    EXPECT_GE(std::max(edges.width() - view.width(), edges.height() - view.height()), -2)
        << "one panel as large as the view allows";
    const int green_alone = green_pixels();
    EXPECT_GT(green_alone, 2000);
    choose_panels("Original");
    EXPECT_EQ(green_pixels(), 0) << "the photo without the drawn contours";
    choose_panels("All panels");
    EXPECT_LT(green_pixels(), green_alone) << "the edges panel is smaller among the others";

    // Another view mode has no panels to choose.
    app->view_mode.set(kLoadedImage);
    EXPECT_FALSE(app->widgets().panel_choice->isEnabled());
}

// After a run the view shows the drawing the export fits, over the photo:
// the washer comes out a circle of its true size where the photo has it,
// the bar's three holes as circles, and the view draws the outlines in red
// until the panels are chosen instead.
TEST_F(ResultViewTest, TheDrawingLiesOverThePhotoWithTrueSizes) {
    run_on_six_parts();
    ASSERT_TRUE(app->run_drawing.has_value());
    const PictureDrawing& drawing = *app->run_drawing;
    ASSERT_EQ(drawing.parts.size(), 6u);
    EXPECT_EQ(app->widgets().panel_choice->currentText(), "Drawing over Photo");
    EXPECT_GT(red_pixels(), 1500);
    keep("drawing_over_photo.png");

    const Placement washer_at{{1060, 320}};
    const cv::Point2d washer_centre = washer_at.to_pixels(cv::Point2d(1.5, 1.5));
    int washers = 0, bar_holes = 0;
    for (const PartOutline& part : drawing.parts) {
        if (part.outline.circle) {
            ++washers;
            EXPECT_NEAR(2 * part.outline.circle->radius, 3.0, 0.01);
            const cv::Point2d seen = drawing.to_picture(part.outline.circle->centre);
            EXPECT_LT(cv::norm(seen - washer_centre), 1.0) << seen;
            ASSERT_EQ(part.holes.size(), 1u);
            ASSERT_TRUE(part.holes[0].circle.has_value());
            EXPECT_NEAR(2 * part.holes[0].circle->radius, 1.2, 0.01);
            EXPECT_NEAR(
                diameter_in(feature_size_text(part.holes[0], LengthUnit::inches), " inches"), 1.2,
                0.01);
            EXPECT_NEAR(
                diameter_in(feature_size_text(part.holes[0], LengthUnit::millimetres), " mm"),
                30.48, 0.25);
        }
        if (part.holes.size() == 3) {
            for (const OutlineShape& hole : part.holes) {
                ASSERT_TRUE(hole.circle.has_value());
                EXPECT_NEAR(2 * hole.circle->radius, 0.4, 0.01);
                ++bar_holes;
            }
            const cv::Rect2d box = outline_bounds(part.outline);
            EXPECT_NEAR(std::max(box.width, box.height), 5.0, 0.05);  // tilted half a degree
        }
    }
    EXPECT_EQ(washers, 1);
    EXPECT_EQ(bar_holes, 3);

    // A drawing follows the unit; the panels are one choice away.
    choose_panels("All panels");
    EXPECT_FALSE(app->show_drawing);
    EXPECT_EQ(red_pixels(), 0);
    choose_panels("Drawing over Photo");
    EXPECT_GT(red_pixels(), 1500);
}

// The measuring tool in the view, through the mouse: over the washer's
// hole the pointer names its circle; two clicks on the bar's end holes give
// their true distance, zoomed in as at full view.
TEST_F(ResultViewTest, MeasuringOnTheDrawingGivesTrueFigures) {
    run_on_six_parts();
    window->resize(1280, 800);
    QApplication::processEvents();
    app->_refresh_static_view(true);
    const auto view_point = [this](cv::Point2d picture) {
        const double fx = static_cast<double>(app->view_fit.width) / app->view_crop.width;
        const double fy = static_cast<double>(app->view_fit.height) / app->view_crop.height;
        return QPoint(
            cvRound(app->view_fit.x_offset + (picture.x - app->view_crop.x + 0.5) * fx - 0.5),
            cvRound(app->view_fit.y_offset + (picture.y - app->view_crop.y + 0.5) * fy - 0.5));
    };
    const auto click = [this](QPoint at) {
        app->on_mouse_press(at.x(), at.y());
        app->on_mouse_release();
    };
    const QPoint washer = view_point(Placement{{1060, 320}}.to_pixels(cv::Point2d(1.5, 1.5)));
    app->on_view_hover(washer.x(), washer.y());
    const std::string hover = app->widgets().measure_label->text().toStdString();
    const std::string lead = "Under the pointer: Circle ";
    ASSERT_NE(hover.find(lead), std::string::npos) << hover;
    const std::string circle = hover.substr(hover.find(lead) + lead.size());
    EXPECT_NEAR(diameter_in(circle.substr(0, circle.find(',')), " inches"), 1.2, 0.01) << hover;

    const Placement bar{{80, 620}, 0.5};
    for (int notches : {0, 2}) {
        SCOPED_TRACE(notches);
        for (int n = 0; n < notches; ++n) {
            const QPoint centre = view_point(bar.to_pixels(cv::Point2d(2.5, 0.4)));
            app->on_mouse_wheel(centre.x(), centre.y(), 120);
        }
        app->on_view_right_click();
        click(view_point(bar.to_pixels(cv::Point2d(0.6, 0.4)) + cv::Point2d(3, -2)));
        click(view_point(bar.to_pixels(cv::Point2d(4.4, 0.4)) + cv::Point2d(-2, 2)));
        const QString text = app->widgets().measure_label->text();
        ASSERT_TRUE(text.startsWith("Distance ")) << text.toStdString();
        EXPECT_NEAR(text.mid(9, 5).toDouble(), 3.8, 0.01) << text.toStdString();
    }
    keep("measuring_1280x800.png");
}

TEST_F(ResultViewTest, ZoomedInThePictureFillsTheWholeView) {
    run_on_six_parts();
    choose_panels("Detected Edges");
    const QSize view = app->widgets().canvas->size();
    const QRect fitted = drawn_area();
    ASSERT_LT(fitted.height(), view.height() - 10) << "letterboxed at zoom 1.0";
    for (int notch = 0; notch < 3; ++notch)
        app->on_mouse_wheel(view.width() / 2, view.height() / 2, 120);
    expect_fills(view);
    // Panned to the bottom edge and beyond, it still fills the view.
    app->on_mouse_press(200, 300);
    app->on_mouse_drag(200, -2000);
    app->on_mouse_release();
    app->_refresh_static_view(true);
    expect_fills(view);
}

TEST_F(ResultViewTest, AfterARunTheFiguresShowWholeAt1280x800) {
    run_on_six_parts();
    window->resize(1280, 800);
    window->show();
    QApplication::processEvents();
    QPlainTextEdit* figures = app->widgets().dimensions_text;
    ASSERT_TRUE(figures->isVisible());
    EXPECT_FALSE(app->widgets().control_scroll->isAncestorOf(figures))
        << "not below the panel's fold";
    const QRect place(figures->mapTo(window.get(), QPoint(0, 0)), figures->size());
    EXPECT_TRUE(window->rect().contains(place));
    const QStringList lines = figures->toPlainText().split('\n');
    EXPECT_GE(lines.size(), 6 + 8);  // a line per part and per hole
    // All of it in sight: nothing to scroll to, down or sideways.
    EXPECT_EQ(figures->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(figures->horizontalScrollBar()->maximum(), 0);
    keep("main_after_run_1280x800.png");

    window->resize(1600, 1200);
    QApplication::processEvents();
    EXPECT_EQ(figures->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(app->widgets().canvas->picture().size(), app->widgets().canvas->size())
        << "refitted on resize";
    keep("main_after_run_1600x1200.png");
    choose_panels("Detected Edges");
    keep("edges_panel_1600x1200.png");
}

// A run and an export that succeed say so in the status line, with no box
// to close; the largest part's area is the panel's figure. At every size
// the window is given, down to an asked-for 800 x 600, the view's choices
// stay apart and whole, and the picture is fitted again.
TEST_F(ResultViewTest, SuccessIsAStatusLineAndTheWindowHoldsAtEverySize) {
    run_on_six_parts();
    const QString done = status_line(*app);
    EXPECT_TRUE(done.startsWith("Processed: 6 part(s), ")) << done.toStdString();
    const QRegularExpressionMatch area =
        QRegularExpression("largest: Part (\\d), net area (\\d+\\.\\d\\d) sq in").match(done);
    ASSERT_TRUE(area.hasMatch()) << done.toStdString();
    // The figure and the part it names, as the panel gives them: a 4 x 2 in
    // plate less its hole and slot is the largest.
    const QString part_line = app->widgets()
                                  .dimensions_text->toPlainText()
                                  .split('\n')
                                  .filter(QRegularExpression("^Part " + area.captured(1) + ": "))
                                  .value(0);
    EXPECT_TRUE(part_line.contains("net area " + area.captured(2) + " sq in"))
        << part_line.toStdString();
    EXPECT_NEAR(area.captured(2).toDouble(), DrawnPlate::net_area(), 0.05);

    app->scale_source = ScaleSource::rectangle;  // counted as measured
    const fs::path drawings = home.path() / "drawings";
    fs::create_directories(drawings);
    prompts.answer_real(0.0);
    prompts.answer_save(QString::fromStdString((drawings / "six.dxf").string()), 1, true);
    app->export_dxf();
    EXPECT_EQ(prompts.shown().size(), 2u) << "the two prompts, no box";
    EXPECT_TRUE(prompts.last_summary.startsWith("One drawing per part: ON - writes 6 files"))
        << prompts.last_summary.toStdString();
    EXPECT_EQ(status_line(*app),
              "Exported 6 drawings, six_part1.dxf to six_part6.dxf - Open Folder")
        << status_line(*app).toStdString();

    window->show();
    for (const QSize size : {QSize(800, 600), QSize(1280, 800), QSize(1600, 1200)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        QApplication::processEvents();
        // Asked for less, the window stops at its smallest size, where
        // nothing is squeezed.
        EXPECT_EQ(window->size(), size.expandedTo(window->minimumSizeHint()));
        const QList<QAbstractButton*> radios = app->widgets().view_selector->buttons();
        ASSERT_EQ(radios.size(), 3);
        for (int i = 0; i < radios.size(); ++i) {
            const QRect a(radios[i]->mapTo(window.get(), QPoint(0, 0)), radios[i]->size());
            EXPECT_GE(radios[i]->width(), radios[i]->sizeHint().width()) << "cut short";
            EXPECT_TRUE(window->rect().contains(a));
            for (int j = i + 1; j < radios.size(); ++j) {
                const QRect b(radios[j]->mapTo(window.get(), QPoint(0, 0)), radios[j]->size());
                EXPECT_FALSE(a.intersects(b)) << i << " overlaps " << j;
            }
        }
        EXPECT_EQ(app->widgets().canvas->picture().size(), app->widgets().canvas->size())
            << "refitted on resize";
        const QSize got = window->size();
        keep(("after_export_" + std::to_string(got.width()) + "x" + std::to_string(got.height()) +
              ".png")
                 .c_str());
    }
}

// The real save chooser after a run on six parts, with One drawing per part
// kept ticked from an earlier export: its title and summary line say so
// before anything is written.
TEST_F(ResultViewTest, TheSaveChooserShowsAKeptPerPartTick) {
    RealSaveChooser chooser(prompts);
    window = std::make_unique<QMainWindow>();
    AppServices with_chooser = services();
    with_chooser.prompts = &chooser;
    app = std::make_unique<CameraApp>(window.get(), with_chooser);
    app->workspace().processor->threshold_method = "otsu";
    const fs::path file = home.path() / "six_parts.png";
    cv::imwrite(file.string(), six_part_photo());
    app->open_image_file(QString::fromStdString(file.string()));
    app->process_image();
    ASSERT_EQ(app->workspace().processor->last_outer_count, 6);
    app->scale_source = ScaleSource::rectangle;  // counted as measured
    app->drawing_type = 2;
    app->drawing_per_part = true;
    window->resize(1280, 800);
    window->show();

    QString title, summary;
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        timer->stop();
        timer->deleteLater();
        title = dialog->windowTitle();
        if (auto* line = dialog->findChild<QLabel*>("save_summary")) summary = line->text();
        dialog->resize(1000, 600);
        if (const char* folder = std::getenv("ORVELLE_SHOT_DIR")) {
            EXPECT_TRUE(dialog->grab().save(QString(folder) + "/save_chooser_1280x800.png"));
        }
        QMetaObject::invokeMethod(dialog, "accept");
    });
    timer->start();
    prompts.answer_real(0.0);
    app->export_dxf();
    EXPECT_EQ(title, "Save SVG File");
    EXPECT_EQ(summary,
              "One drawing per part: ON - writes 6 files, NAME_part1.svg to NAME_part6.svg, "
              "each part at the origin, in inches.");
    // Offered under the photo's name, and written as the line said.
    for (int n = 1; n <= 6; ++n) {
        EXPECT_TRUE(
            fs::exists(fs::path(app->dxf_dir) / ("six_parts_part" + std::to_string(n) + ".svg")))
            << n;
    }
    EXPECT_TRUE(status_line(*app).endsWith("six_parts_part6.svg - Open Folder"))
        << status_line(*app).toStdString();
}

}  // namespace
}  // namespace orvelle::testing
