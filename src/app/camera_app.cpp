#include "app/camera_app.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMainWindow>
#include <stdexcept>

#include "app/camera_probe.h"
#include "app/startup_error.h"
#include "app/window_placement.h"
#include "platform/prompts.h"
#include "platform/window_icon.h"
#include "support/atomic_file.h"
#include "support/diagnostics.h"
#include "support/path_text.h"

namespace orvelle {

namespace fs = std::filesystem;

CameraApp::CameraApp(QMainWindow* main_window, AppServices services)
    : root(main_window), services_(std::move(services)) {
    set_home_folder(std::filesystem::path(QDir::homePath().toStdU16String()));
    // 1. The window stays hidden until it is whole.
    root->hide();
    root->resize(1200, 925);

    // 2. Window icon.
    set_window_icon();

    // 3-5. State defaults are the member initialisers; the engines come next.
    // The lens engine creates the config folder (and the working folder).
    folders = working_folder();
    try {
        workspace_.lens = std::make_unique<CameraCalibration>(folders.config_dir);
    } catch (const std::exception& error) {
        prompts().show_error(root, "Working Folder Error",
                             QString("Could not create the working folder:\n%1\n\n%2")
                                 .arg(QString::fromStdString(utf8_of(folders.config_dir)),
                                      QString::fromLocal8Bit(error.what())));
        throw StartupError(error.what());
    }
    workspace_.processor = std::make_unique<ImageProcessor>();
    workspace_.exporter = std::make_unique<DXFExporter>(*workspace_.processor);

    // 6. Working folder, without the temporaries of saves cut short last time.
    create_working_folders();
    for (const fs::path& folder : folders.all()) remove_stale_temporaries(folder);

    // 7. Spatial engine.
    workspace_.grid = std::make_unique<SpatialCalibration>(folders.config_dir);
    note_correction_files();

    // 8-9. Stored settings and preferences.
    load_settings();
    load_app_prefs();

    // 10-11. Title, menus and widgets.
    root->setWindowTitle("Orvelle v1.0");
    create_widgets();

    // 12. Loaded values into the sliders, without running their handlers.
    push_loaded_values_into_sliders();

    // 13-14. Camera and first frame tick.
    start_camera();
    update_frame();

    // 15.
    root->show();
    show_startup_notices();
    announce_broken_chain();
}

CameraApp::~CameraApp() {
    // The window outlives the app; the filter that calls back into the app
    // must not, or the window's own destruction would run it.
    if (root != nullptr) {
        delete root->findChild<QObject*>(kMainWindowEventsName, Qt::FindDirectChildrenOnly);
    }
    // The threads go first, before anything they were given.
    if (camera_probe_running()) QApplication::restoreOverrideCursor();
    camera_probe_.reset();
    live_search.reset();
    retiring_search_.reset();
}

void CameraApp::set_window_icon() {
    if (services_.resource_dir.isEmpty()) return;
    const QString path = services_.resource_dir + "/icon.ico";
    if (!QFileInfo::exists(path)) return;
    try {
        const QIcon icon(path);
        if (icon.isNull()) throw std::runtime_error("unreadable icon file " + path.toStdString());
        QApplication::setWindowIcon(icon);
        root->setWindowIcon(icon);
        set_native_window_icon(root, path);
        patch_toplevel_icon(path);
        icon_path_ = path;
    } catch (const std::exception& error) {
        print_line(std::string("Could not load icon: ") + error.what());
    }
}

void CameraApp::create_working_folders() {
    for (const fs::path& folder : folders.all()) {
        std::error_code error;
        if (fs::exists(folder, error)) continue;
        fs::create_directories(folder, error);
        if (error) {
            prompts().show_error(root, "Working Folder Error",
                                 QString("Could not create the folder:\n%1\n\n%2")
                                     .arg(QString::fromStdString(utf8_of(folder)),
                                          QString::fromStdString(error.message())));
            throw StartupError("could not create " + utf8_of(folder));
        }
        print_line("Created directory: " + utf8_of(folder));
    }
    base_dir = utf8_of(folders.base_dir);
    output_dir = utf8_of(folders.output_dir);
    calib_dir = utf8_of(folders.calib_dir);
    processed_dir = utf8_of(folders.processed_dir);
    dxf_dir = utf8_of(folders.dxf_dir);
    config_dir = utf8_of(folders.config_dir);
}

}  // namespace orvelle
