#include "processing/result_layout.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

namespace orvelle {
namespace {

// A result picture whose three panels are filled with 1, 2 and 3.
cv::Mat numbered_result(cv::Size panel) {
    cv::Mat result(panel.height, 3 * panel.width, CV_8UC3);
    for (int i = 0; i < 3; ++i)
        result(cv::Rect(i * panel.width, 0, panel.width, panel.height))
            .setTo(cv::Scalar::all(i + 1));
    return result;
}

int value_at(const cv::Mat& picture, int x, int y) { return picture.at<cv::Vec3b>(y, x)[0]; }

TEST(ResultLayout, TheGridThatShowsThePanelsLargest) {
    const struct {
        cv::Size panel, view;
        PanelGrid grid;
    } cases[] = {
        // 4:3 panels in a 4:3 view: two by two shows each at half the width,
        // a row at a third.
        {{1600, 1200}, {800, 600}, {2, 2}},
        {{1600, 1200}, {1200, 700}, {2, 2}},
        // A very wide view: the row.
        {{1600, 1200}, {2400, 500}, {3, 1}},
        // A tall, narrow view: the column.
        {{1600, 1200}, {500, 1400}, {1, 3}},
        // Tall panels in a wide view: the row.
        {{900, 1200}, {1300, 600}, {3, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(panel_grid(c.panel, c.view), c.grid)
            << c.panel.width << "x" << c.panel.height << " in " << c.view.width << "x"
            << c.view.height;
    }
}

TEST(ResultLayout, PanelsAreTakenFromTheirPlaces) {
    const cv::Mat result = numbered_result({40, 30});
    const struct {
        ResultPanels panels;
        cv::Size view;
        cv::Size size;
        // Panel number at the centre of each grid cell, row by row; 0 = black.
        std::vector<int> cells;
    } cases[] = {
        {ResultPanels::original, {800, 600}, {40, 30}, {1}},
        {ResultPanels::processed, {800, 600}, {40, 30}, {2}},
        {ResultPanels::edges, {800, 600}, {40, 30}, {3}},
        {ResultPanels::all, {800, 600}, {80, 60}, {1, 2, 3, 0}},
        {ResultPanels::all, {2400, 500}, {120, 30}, {1, 2, 3}},
        {ResultPanels::all, {500, 1400}, {40, 90}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        const cv::Mat arranged = arrange_result_panels(result, c.panels, c.view);
        ASSERT_EQ(arranged.size(), c.size) << static_cast<int>(c.panels);
        const int columns = c.size.width / 40;
        for (std::size_t i = 0; i < c.cells.size(); ++i) {
            const int x = static_cast<int>(i) % columns * 40 + 20;
            const int y = static_cast<int>(i) / columns * 30 + 15;
            EXPECT_EQ(value_at(arranged, x, y), c.cells[i]) << "cell " << i;
        }
    }
}

TEST(ResultLayout, APictureNotThreePanelsWideIsShownAsItIs) {
    const cv::Mat odd(30, 100, CV_8UC3, cv::Scalar::all(7));
    const cv::Mat shown = arrange_result_panels(odd, ResultPanels::edges, {800, 600});
    EXPECT_EQ(shown.data, odd.data);
    EXPECT_EQ(shown.size(), odd.size());
}

}  // namespace
}  // namespace orvelle
