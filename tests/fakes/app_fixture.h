#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <chrono>
#include <memory>
#include <thread>

#include "app/camera_app.h"
#include "fakes/fake_camera.h"
#include "fakes/scripted_prompts.h"
#include "fakes/temp_home.h"
#include "platform/desktop.h"

namespace orvelle::testing {

// A menu's or entry's text as the user reads it: without the "&" that marks
// its mnemonic ("&&" stands for a real "&").
inline QString menu_text(const QAction* action) {
    QString text = action->text();
    text.replace("&&", QChar(0x1));
    text.remove('&');
    return text.replace(QChar(0x1), "&");
}
inline QString menu_text(const QMenu* menu) { return menu_text(menu->menuAction()); }

// The status bar's line about the last action as the user reads it (an
// export's line ends " - Open Folder", its link).
inline QString status_line(const CameraApp& app) {
    const QLabel* label = app.widgets().action_status;
    if (label->textFormat() != Qt::RichText) return label->text();
    return QTextDocumentFragment::fromHtml(label->text()).toPlainText();
}

// Clicks the status line's link as the user would; false without one.
inline bool click_status_link(CameraApp& app) {
    const QRegularExpressionMatch link =
        QRegularExpression("<a href=\"([^\"]*)\">").match(app.widgets().action_status->text());
    if (app.widgets().action_status->textFormat() != Qt::RichText || !link.hasMatch()) return false;
    emit app.widgets().action_status->linkActivated(
        QTextDocumentFragment::fromHtml(link.captured(1)).toPlainText());
    return true;
}

// Records what would have been opened on the desktop; `fails` makes every
// open fail, as with no application for the file type.
class RecordingDesktop final : public Desktop {
  public:
    bool open_path(const QString& path) override {
        opened.push_back(path);
        return !fails;
    }
    std::vector<QString> opened;
    bool fails = false;
};

// Waits until calibration mode's board search has finished its search (it
// runs on its own thread); false when it is still busy after a minute.
inline bool wait_for_live_search(const CameraApp& app) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (app.live_search && app.live_search->busy()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Runs the event loop until Calibrate Lens from Photos has reported; false
// when it is still busy after two minutes. The progress window, which deletes
// itself once closed, is gone afterwards.
inline bool wait_for_lens_run(const CameraApp& app) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (app.lens_photo_run && app.lens_photo_run->running()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

// A CameraApp on a fresh home folder with fake prompts, camera and desktop.
// Tests script the camera bus and prompts before calling start().
class AppFixture : public ::testing::Test {
  protected:
    TempHome home;
    ScriptedPrompts prompts;
    RecordingDesktop desktop;
    FakeCameraBus cameras;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<CameraApp> app;

    // A camera 0 that delivers a grey 640 x 480 frame, unless the test set
    // up other devices before.
    void start(bool with_camera = true) {
        if (with_camera && cameras.devices.empty()) {
            cameras.devices[0].frame = cv::Mat(480, 640, CV_8UC3, cv::Scalar(90, 120, 150));
        }
        window = std::make_unique<QMainWindow>();
        app = std::make_unique<CameraApp>(window.get(), services());
    }

    // Builds a second application on the same home folder, as a restart does.
    void restart() {
        app.reset();
        window.reset();
        start(false);
    }

    AppServices services() {
        AppServices s;
        s.prompts = &prompts;
        s.desktop = &desktop;
        s.make_camera = [this] { return cameras.make(); };
        s.resource_dir = QString::fromStdString(std::string(ORVELLE_SOURCE_DIR) + "/resources");
        s.run_frame_timer = false;
        return s;
    }

    void TearDown() override {
        app.reset();
        window.reset();
    }
};

}  // namespace orvelle::testing
