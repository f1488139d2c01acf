// The config folder's lock around the window's saves, and the warning when
// another program keeps it.
#include <QMainWindow>

#include "app/camera_app.h"
#include "platform/prompts.h"
#include "support/diagnostics.h"
#include "support/path_text.h"

namespace orvelle {

std::optional<std::string> CameraApp::under_config_lock(const std::function<void()>& writes) {
    std::optional<std::string> busy;
    {
        std::optional<ConfigLock> lock;
        try {
            lock.emplace(folders.config_dir, store_lock_wait);
        } catch (const ConfigFolderBusy& held) {
            busy = held.what();
        } catch (const std::exception& failure) {
            // A folder where not even the lock file can be made: the save
            // itself fails there and says so as it always did.
            print_line(std::string("Saving without the config folder's lock: ") + failure.what());
        }
        if (!busy) {
            ++config_lock_depth_;
            try {
                writes();
            } catch (...) {
                --config_lock_depth_;
                throw;
            }
            --config_lock_depth_;
        }
    }
    // A box waits for the user: it comes once the lock is let go, so that
    // no other program waits on it and gives up.
    if (config_lock_depth_ == 0) {
        std::vector<std::function<void()>> boxes;
        boxes.swap(boxes_after_lock_);
        for (const auto& box : boxes) box();
    }
    return busy;
}

void CameraApp::show_after_config_lock(std::function<void()> box) {
    if (config_lock_depth_ == 0) {
        box();
    } else {
        boxes_after_lock_.push_back(std::move(box));
    }
}

void CameraApp::report_config_busy(const std::string& reason) {
    print_line("Not saved: " + reason);
    show_after_config_lock([this] {
        prompts().show_warning(
            root, "Config Folder Busy",
            QString("Another Orvelle program is writing the config folder:\n%1\n\nNothing was "
                    "saved. The change stays in this window and is saved with the next one.")
                .arg(QString::fromStdU16String(folders.config_dir.u16string())));
    });
}

void CameraApp::save_scale_correction(ScaleSource source) {
    scale_source = source;
    update_status_bar();
    // The scale and its origin go to two files; they are written together.
    const auto busy = under_config_lock([this] {
        save_app_prefs();
        save_settings();
    });
    if (busy) report_config_busy(*busy);
}

}  // namespace orvelle
