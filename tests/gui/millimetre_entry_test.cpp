// Sizes typed in millimetres when millimetres are the chosen unit: Set
// Scale's rectangle and the scale fine-tuning windows, through CameraApp
// with scripted prompts.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <opencv2/imgcodecs.hpp>

#include "fakes/app_fixture.h"
#include "gui/corner_picker.h"
#include "gui/rectangle_dimensions_dialog.h"
#include "gui/scale_adjustment_window.h"
#include "gui/scale_multiplier_window.h"
#include "picker_fixtures.h"
#include "settings/settings_record.h"

namespace orvelle::testing {
namespace {

// Written to $ORVELLE_SHOT_DIR when set, to look at.
void save_shot(QWidget* window, const char* name) {
    if (const char* folder = std::getenv("ORVELLE_SHOT_DIR")) {
        EXPECT_TRUE(window->grab().save(QString(folder) + "/" + name));
    }
}

class MillimetreEntry : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        start();
        const std::string path = (home.path() / "plate.png").string();
        cv::imwrite(path,
                    board_photo(1920, 1080, {{300, 200}, {1500, 230}, {1480, 900}, {320, 870}}));
        app->workspace().picture = path;
    }

    // Set Scale with the rectangle typed as given, its corners placed on the
    // same four canvas points (1200 x 600 picture pixels apart); the X and Y
    // scale it sets.
    cv::Point2d scale_from(LengthUnit unit, const QString& width, const QString& height) {
        app->units = unit;
        answer_dimensions({{width, height}});
        app->set_scale();
        CornerPicker* picker = app->scale_window.get();
        if (picker == nullptr) {
            ADD_FAILURE() << "no picker";
            return {};
        }
        for (const cv::Point at :
             {cv::Point(50, 50), cv::Point(550, 50), cv::Point(550, 300), cv::Point(50, 300)}) {
            picker->on_right_click(at.x, at.y);
        }
        picker->apply_button()->click();
        return {*app->workspace().processor->pixels_per_inch_x,
                *app->workspace().processor->pixels_per_inch_y};
    }
};

TEST_F(MillimetreEntry, RectangleTypedInMillimetresGivesTheScaleOfTheSameRectangleInInches) {
    const cv::Point2d mm = scale_from(LengthUnit::millimetres, "100", "50");
    // 1200 pixels over 100 mm.
    EXPECT_NEAR(mm.x, 1200 / (100 / 25.4), 1e-9);
    EXPECT_NEAR(mm.y, 600 / (50 / 25.4), 1e-9);
    // The same rectangle typed in inches, to the three decimals given.
    const cv::Point2d in = scale_from(LengthUnit::inches, "3.937", "1.969");
    EXPECT_NEAR(mm.x / in.x, 1.0, 3e-4);
    EXPECT_NEAR(mm.y / in.y, 1.0, 3e-4);
    // And exactly the inch figure of the true size.
    const cv::Point2d exact =
        scale_from(LengthUnit::inches, "3.937007874015748", "1.968503937007874");
    EXPECT_NEAR(mm.x, exact.x, 1e-9 * exact.x);
    EXPECT_NEAR(mm.y, exact.y, 1e-9 * exact.y);
    // The store keeps pixels per inch, whatever the unit.
    app->units = LengthUnit::millimetres;
    scale_from(LengthUnit::millimetres, "100", "50");
    EXPECT_EQ(app->current_settings().units, "mm");
    EXPECT_NEAR(*app->current_settings().pixels_per_inch, mm.x, 1e-9);
}

TEST_F(MillimetreEntry, DialogAndPickerNameMillimetres) {
    RectangleDimensionsDialog dialog(app->root, prompts,
                                     "Width (X):", "Height (Y):", LengthUnit::millimetres);
    QStringList captions;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) captions << label->text();
    EXPECT_EQ(captions.count("mm"), 2) << captions.join("|").toStdString();
    EXPECT_EQ(captions.count("inches"), 0);
    dialog.width_entry()->setText("254");
    dialog.height_entry()->setText("127");
    dialog.on_ok();
    ASSERT_TRUE(dialog.result_size().has_value());
    EXPECT_DOUBLE_EQ(dialog.result_size()->width, 10.0);
    EXPECT_DOUBLE_EQ(dialog.result_size()->height, 5.0);

    app->units = LengthUnit::millimetres;
    answer_dimensions({{"254", "127"}});
    app->set_scale();
    CornerPicker* picker = app->scale_window.get();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->instructions_label()->text().contains(
        "Width: 254.00 mm (X-axis)\nHeight: 127.00 mm (Y-axis)"))
        << picker->instructions_label()->text().toStdString();
    // The measurement it reviews is per inch, as stored.
    for (const cv::Point at :
         {cv::Point(50, 50), cv::Point(550, 50), cv::Point(550, 300), cv::Point(50, 300)}) {
        picker->on_right_click(at.x, at.y);
    }
    EXPECT_TRUE(app->scale_info_label->text().contains("X: 120.00 px/in"))
        << app->scale_info_label->text().toStdString();
}

TEST_F(MillimetreEntry, RectanglesNoScaleCanComeFromAreRefusedInTheDialog) {
    // The sides run from a thousandth of an inch to ten thousand inches, in
    // whichever unit they are typed.
    const struct {
        LengthUnit unit;
        const char* width;
        const char* height;
        bool accepted;
    } cases[] = {
        {LengthUnit::inches, "1e300", "1e300", false},
        {LengthUnit::inches, "1e6", "1e6", false},
        {LengthUnit::inches, "4", "1e-300", false},
        {LengthUnit::inches, "10001", "4", false},
        {LengthUnit::inches, "0.0009", "4", false},
        {LengthUnit::inches, "10000", "0.001", true},
        {LengthUnit::millimetres, "0.02", "50", false},
        {LengthUnit::millimetres, "0.0254", "254000", true},
        {LengthUnit::millimetres, "100", "254001", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height + " " + unit_key(c.unit));
        prompts.clear();
        RectangleDimensionsDialog dialog(app->root, prompts, "Width (X):", "Height (Y):", c.unit);
        dialog.width_entry()->setText(c.width);
        dialog.height_entry()->setText(c.height);
        dialog.on_ok();
        EXPECT_EQ(dialog.result_size().has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(prompts.shown().empty());
            continue;
        }
        ASSERT_EQ(prompts.shown().size(), 1u);
        const std::string said = prompts.shown().front().text.toStdString();
        EXPECT_NE(said.find(c.unit == LengthUnit::inches ? "from 0.001 to 10000.0 inches"
                                                         : "from 0.0254 to 254000.0 mm"),
                  std::string::npos)
            << said;
    }
}

// Both fine-tuning windows take two lengths of one unit and use their ratio,
// so millimetres give the inch result.
TEST_F(MillimetreEntry, FineTuningWindowsTakeMillimetres) {
    app->units = LengthUnit::millimetres;
    app->workspace().processor->set_scale(100.0);
    app->adjust_scale_from_dxf();
    ScaleAdjustmentWindow* adjust = app->adjust_window.get();
    ASSERT_NE(adjust, nullptr);
    QStringList captions;
    for (const QLabel* label : adjust->findChildren<QLabel*>()) captions << label->text();
    EXPECT_EQ(captions.count("mm"), 2);
    adjust->known_entry->setText("254");
    adjust->dxf_entry->setText("271.78");  // 10.7 in
    save_shot(adjust, "scale_adjustment_mm.png");
    prompts.answer_yes_no(true);
    adjust->calculate_button->click();
    EXPECT_NEAR(*app->workspace().processor->pixels_per_inch, 107.0, 1e-9);

    app->set_scale_multiplier();
    ScaleMultiplierWindow* multiplier = app->multiplier_window.get();
    ASSERT_NE(multiplier, nullptr);
    captions.clear();
    for (const QLabel* label : multiplier->findChildren<QLabel*>()) captions << label->text();
    EXPECT_EQ(captions.count("mm"), 2);
    multiplier->known_entry->setText("254");
    multiplier->cad_entry->setText("271.78");
    multiplier->calculate_button->click();
    EXPECT_EQ(multiplier->direct_entry->text(), "0.9346");
    save_shot(multiplier, "scale_multiplier_mm.png");
}

}  // namespace
}  // namespace orvelle::testing
