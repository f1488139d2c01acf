#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <opencv2/core/types.hpp>
#include <optional>
#include <vector>

namespace orvelle {

// How the corner markers of one use look.
struct MarkerStyle {
    QColor colour;
    int dot_radius = 4;
    // Label text by corner index, centred at (x + label_dx, y - 15).
    QStringList labels;
    int label_dx = 0;
    int label_point_size = 10;
};

// What the canvas shows: the picture from its top-left corner, markers at
// canvas positions, and the outline through four markers when `outline`.
struct PickerDrawing {
    struct Marker {
        int index = 0;
        cv::Point2d at;
    };
    QImage picture;
    std::vector<Marker> markers;
    bool outline = false;
};

// The corner picker's 800 x 600 drawing surface: black, crosshair pointer.
// Mouse input goes to the callbacks as canvas pixel positions.
class PickerCanvas final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

    PickerCanvas(MarkerStyle style, QWidget* parent = nullptr);

    void show_drawing(PickerDrawing drawing);
    const PickerDrawing& drawing() const { return drawing_; }
    const MarkerStyle& style() const { return style_; }
    // The drawn marker nearest to (x, y) within `radius` canvas pixels, by
    // its corner index; nothing when none is that close.
    std::optional<int> marker_near(int x, int y, double radius) const;

    std::function<void(int x, int y, int delta)> on_wheel;
    std::function<void(int x, int y)> on_press;
    std::function<void(int x, int y)> on_drag;
    std::function<void()> on_release;
    std::function<void(int x, int y)> on_right_press;
    std::function<void()> on_double_click;
    std::function<void(int x, int y)> on_move;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    MarkerStyle style_;
    PickerDrawing drawing_;
};

}  // namespace orvelle
