#pragma once

#include <QString>
#include <QWidget>
#include <cstddef>
#include <functional>

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;

namespace orvelle {

// How far a lens calibration from photographs has come, with the button
// that stops it. Window-modal: the main window keeps drawing (the live view
// goes on) but takes no commands while the calibration runs. Closing it
// asks for the stop, like Cancel.
class LensProgressWindow final : public QWidget {
    Q_OBJECT
  public:
    LensProgressWindow(QWidget* owner, std::function<void()> on_cancel);

    // Photograph `index` (from 0) of `count`, named `name`, is being read.
    void show_photo(std::size_t index, std::size_t count, const QString& name);
    // All photographs are read; the lens model is being fitted.
    void show_fitting();
    // Closes the window for good (a close that does not ask for the stop).
    void finish();

    QLabel* step_label = nullptr;
    QProgressBar* bar = nullptr;
    QPushButton* cancel_button = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void ask_to_stop();

    std::function<void()> on_cancel_;
    bool finished_ = false;
};

}  // namespace orvelle
