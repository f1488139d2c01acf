/*
 * Draws synthetic pictures for the picker tests and answers the modal size dialog for them. The
 * two drawing functions return fresh images and share no state. The dialog helper only queues its
 * work, so it must be called before the code that opens the dialog, whose event loop then runs it.
 */
#include "picker_fixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <opencv2/imgproc.hpp>

#include "gui/rectangle_dimensions_dialog.h"

namespace orvelle::testing {

cv::Mat board_photo(int width, int height, const std::vector<cv::Point2d>& plate) {
    cv::Mat photo(height, width, CV_8UC3, cv::Scalar::all(230));
    for (int x = 0; x < width; x += 100)
        cv::line(photo, {x, 0}, {x, height - 1}, cv::Scalar::all(200), 1);
    for (int y = 0; y < height; y += 100)
        cv::line(photo, {0, y}, {width - 1, y}, cv::Scalar::all(200), 1);
    std::vector<cv::Point> outline;
    for (const cv::Point2d& p : plate) outline.emplace_back(cvRound(p.x), cvRound(p.y));
    if (!outline.empty()) cv::fillConvexPoly(photo, outline, cv::Scalar(60, 50, 40), cv::LINE_AA);
    return photo;
}

cv::Mat perspective_target(double px_per_inch) {
    const int w = cvRound(16 * px_per_inch);
    const int h = cvRound(10 * px_per_inch);
    cv::Mat target(h, w, CV_8UC3, cv::Scalar::all(255));
    const int thickness = std::max(1, cvRound(0.06 * px_per_inch));
    for (int inch = 0; inch <= 16; inch += 2) {
        // At 50 px/inch the line for 16 inches would fall on column 800, one past the last, so it
        // is pulled back to 799.
        const int x = std::min(w - 1, cvRound(inch * px_per_inch));
        cv::line(target, {x, 0}, {x, h - 1}, cv::Scalar::all(0), thickness);
    }
    for (int inch = 0; inch <= 10; inch += 2) {
        const int y = std::min(h - 1, cvRound(inch * px_per_inch));
        cv::line(target, {0, y}, {w - 1, y}, cv::Scalar::all(0), thickness);
    }
    return target;
}

void answer_dimensions(std::vector<std::pair<QString, QString>> entries) {
    // The entries are captured by value because this function has returned by the time the timer
    // fires.
    QTimer::singleShot(0, [entries] {
        RectangleDimensionsDialog* dialog = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* candidate = qobject_cast<RectangleDimensionsDialog*>(window);
            if (candidate != nullptr && candidate->isVisible()) dialog = candidate;
        }
        if (dialog == nullptr) {
            ADD_FAILURE() << "no rectangle-dimensions dialog is open";
            return;
        }
        for (const auto& [width, height] : entries) {
            // An accepted pair closes the dialog and ends the typing; a refused one leaves it open
            // for the next pair.
            if (!dialog->isVisible()) break;
            dialog->width_entry()->setText(width);
            dialog->height_entry()->setText(height);
            dialog->on_ok();
        }
        // Without this a dialog that refused every pair would stay open and the test would hang.
        if (dialog->isVisible()) dialog->on_cancel();
    });
}

}  // namespace orvelle::testing
