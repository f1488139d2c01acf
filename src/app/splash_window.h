#pragma once

#include <QWidget>

class QLabel;
class QTimer;

namespace orvelle {

// The borderless window shown for the first seconds while the program wakes up.
class SplashWindow final : public QWidget {
    Q_OBJECT
  public:
    // `icon_path` may name a missing file: the icon line is then left out.
    explicit SplashWindow(const QString& icon_path);

    const QLabel* dot_label() const { return dots_; }
    bool has_icon() const { return has_icon_; }

    // One step of the dot animation; each step arms the next 400 ms later.
    void animate_dots();

  private:
    QLabel* dots_ = nullptr;
    int dot_step_ = 0;
    bool has_icon_ = false;
};

}  // namespace orvelle
