// Program entry: the splash window, then the main window and the application.
#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/camera_app.h"
#include "app/launch_files.h"
#include "app/splash_window.h"
#include "app/startup_error.h"
#include "camera/camera_device.h"
#include "platform/desktop.h"
#include "platform/prompts.h"
#include "support/resource_folder.h"

namespace {

// Routes the title-bar close button to the application's close handler.
class MainWindow final : public QMainWindow {
  public:
    // While this is empty the window closes in the ordinary way, as it does before the application
    // object exists.
    std::function<void()> on_close;

  protected:
    void closeEvent(QCloseEvent* event) override {
        if (on_close) {
            event->ignore();
            // The local copy keeps the handler alive while it runs, even if the call replaces
            // on_close or destroys the window.
            auto handler = std::move(on_close);
            handler();
        } else {
            event->accept();
        }
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // Closing windows does not end the event loop, so it has to be ended explicitly, as the failed
    // start below does.
    application.setQuitOnLastWindowClosed(false);
    QString usage_error;
    const std::optional<orvelle::LaunchFiles> launch_files =
        orvelle::parse_launch_files(QCoreApplication::arguments(), &usage_error);
    if (!launch_files) {
        std::fprintf(stderr, "orvelle: %s\nUsage: orvelle [--import PHOTO]... [PICTURE...]\n",
                     qUtf8Printable(usage_error));
        // A bad command line ends the program before any window appears.
        return 2;
    }

    const QString resource_dir = QString::fromStdU16String(
        orvelle::resource_folder_for(QCoreApplication::applicationDirPath().toStdU16String())
            .generic_u16string());
    orvelle::DialogPrompts prompts;
    orvelle::SystemDesktop desktop;

    auto* splash = new orvelle::SplashWindow(resource_dir + "/icon.ico");
    splash->show();

    // Both live outside the timer callback, which captures them by reference and fills them while
    // exec() is running.
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<orvelle::CameraApp> app;
    int exit_code = 0;

    QTimer::singleShot(2500, [&] {
        delete splash;  // gone before the main window is built
        window = std::make_unique<MainWindow>();
        orvelle::AppServices services;
        services.prompts = &prompts;
        services.desktop = &desktop;
        services.make_camera = [] { return std::make_unique<orvelle::VideoCaptureDevice>(); };
        services.resource_dir = resource_dir;
        try {
            app = std::make_unique<orvelle::CameraApp>(window.get(), services);
        } catch (const orvelle::StartupError&) {
            // Kept apart from the loop's result so that a failed start is still reported as 1 at
            // the end.
            exit_code = 1;
            QCoreApplication::exit(1);
            return;
        }
        // Set only once construction has succeeded, because the handler dereferences app.
        window->on_close = [&] { app->on_closing(); };
        // Once the main window is up, as if chosen from the File menu.
        QTimer::singleShot(0, window.get(),
                           [&] { orvelle::open_launch_files(*app, *launch_files); });
    });

    const int result = application.exec();
    // The application object was given a raw pointer to the window, so it is destroyed first.
    app.reset();
    window.reset();
    return exit_code != 0 ? exit_code : result;
}
