#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

namespace orvelle {

// The drawing surface of the main window: at least 800 x 600 (less only on
// a screen too small for that), growing with the window. It shows one
// picture drawn from its top-left corner, or a centred message on black.
// Mouse input is handed to the callbacks as view pixel positions.
class CameraView final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

    explicit CameraView(QWidget* parent = nullptr);

    // The smallest size the view may take on a screen with `available` room:
    // 800 x 600 where the window around it, with `surroundings` of other
    // widgets, still fits; on a smaller screen what that window leaves for it.
    static QSize minimum_for_screen(const QSize& available, const QSize& surroundings);

    // Keeps the picture until the next one replaces it; without a caption.
    void show_picture(QImage picture);
    // A line in the picture's lower left corner, until the next picture.
    void set_caption(const QString& text);
    const QString& caption() const { return caption_; }
    // Clears to black and writes the text in white, Arial 14, centred.
    void show_message(const QString& text);

    const QImage& picture() const { return picture_; }
    const QString& message() const { return message_; }

    std::function<void(int x, int y, int delta)> on_wheel;
    std::function<void(int x, int y)> on_press;
    std::function<void(int x, int y)> on_drag;
    std::function<void()> on_release;
    std::function<void()> on_double_click;
    // The pointer moving with no button down, and a right-button press.
    std::function<void(int x, int y)> on_hover;
    std::function<void()> on_right_click;
    // After the view's size changed, so the picture can be drawn to fit again.
    std::function<void()> on_resized;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QImage picture_;
    QString message_;
    QString caption_;
};

}  // namespace orvelle
