#pragma once

#include <QWidget>
#include <opencv2/core.hpp>

#include "inspect/inspection_report.h"
#include "inspect/reference_drawing.h"
#include "processing/measured_dimensions.h"

class QLabel;
class QTableWidget;

namespace orvelle {

// Where the inspection's drawing frame lies on the traced picture.
struct PictureFrame {
    DrawingPose pose;
    MeasurementScale scale;
    cv::Point2d to_picture(const cv::Point2d& drawing_point) const;
};

// The drawing over the photo with the deviations as coloured whiskers
// along the outline (the tolerance drawn as a fixed length, with its scale
// bar), the failing features named; the wheel zooms, dragging pans and a
// double click shows everything again, as in the result view.
class InspectionCanvas : public QWidget {
    Q_OBJECT
  public:
    InspectionCanvas(QWidget* parent, const cv::Mat& photo, const ReferenceDrawing& drawing,
                     const InspectedPart& part, const PictureFrame& frame);
    double zoom() const { return zoom_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    QImage photo_;
    const ReferenceDrawing& drawing_;
    const InspectedPart& part_;
    PictureFrame frame_;
    double zoom_ = 1.0;
    QPointF pan_{0, 0};
    QPointF drag_from_;
    double fit_scale() const;
};

// The inspection of the last run's part: the canvas, the verdict with the
// uncertainty, and the table of features with their figures and verdicts
// (the figures of the JSON, CSV and PDF reports).
class InspectionWindow : public QWidget {
    Q_OBJECT
  public:
    InspectionWindow(QWidget* parent, const cv::Mat& photo, ReferenceDrawing drawing,
                     InspectedPart part, const PictureFrame& frame);

    QLabel* verdict_label = nullptr;
    QTableWidget* table = nullptr;
    InspectionCanvas* canvas = nullptr;

    const InspectedPart& part() const { return part_; }

  private:
    ReferenceDrawing drawing_;
    InspectedPart part_;
};

}  // namespace orvelle
