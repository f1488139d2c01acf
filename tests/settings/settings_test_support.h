#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "fakes/temp_home.h"

namespace orvelle::testing {

inline std::filesystem::path config_dir_of(const TempHome& home) {
    return home.path() / "Documents" / "Orvelle" / "config";
}

inline void write_text(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// What Python's json.dumps(json.load(file), indent=4, ensure_ascii=True)
// writes: a file in the store form must come back byte for byte.
inline std::string python_rewrite(const std::filesystem::path& file) {
    std::string output;
    const std::string command =
        std::string(ORVELLE_SYSTEM_PYTHON) +
        " -c 'import json,sys; sys.stdout.write(json.dumps(json.load(open(sys.argv[1], "
        "encoding=\"ascii\")), indent=4, ensure_ascii=True))' '" +
        file.string() + "'";
    EXPECT_EQ(run_command(command, &output), 0) << output;
    return output;
}

// Makes every file write beyond `bytes` fail, as a full disk would; works
// for root too, unlike a read-only folder.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
};

inline void poll_for_modal(std::shared_ptr<std::function<void(QWidget*)>> step, int tries_left) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr && tries_left > 0) {
        QTimer::singleShot(10, [step, tries_left] { poll_for_modal(step, tries_left - 1); });
        return;
    }
    if (modal == nullptr) {
        ADD_FAILURE() << "no modal window opened";
        return;
    }
    (*step)(modal);
}

// Runs `step` on the modal window once a command has opened it (the command
// itself waits in the window's event loop meanwhile).
inline void when_modal(std::function<void(QWidget*)> step) {
    auto shared = std::make_shared<std::function<void(QWidget*)>>(std::move(step));
    QTimer::singleShot(0, [shared] { poll_for_modal(shared, 200); });
}

}  // namespace orvelle::testing
