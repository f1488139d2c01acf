#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QListWidget;
class QWidget;

namespace orvelle {

// The modal "Manage Presets" window: a list of preset names and the buttons
// Load Selected, Delete Selected and Close. What the buttons do is the
// command's (`on_load`, `on_delete`).
class PresetsWindow {
  public:
    // `names` in the order they are to be listed.
    PresetsWindow(QWidget* parent, const std::vector<std::string>& names);
    ~PresetsWindow();
    PresetsWindow(const PresetsWindow&) = delete;
    PresetsWindow& operator=(const PresetsWindow&) = delete;

    // Waits until the window is closed.
    void show();
    void close();

    std::optional<std::string> selected_name() const;
    void remove_name(const std::string& name);
    std::vector<std::string> names() const;

    std::function<void()> on_load;
    std::function<void()> on_delete;

    QDialog* dialog = nullptr;
    QListWidget* list = nullptr;
};

}  // namespace orvelle
