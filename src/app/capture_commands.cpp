// Capture and opening image files.
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "app/busy_cursor.h"
#include "app/camera_app.h"
#include "app/error_text.h"
#include "corrections/build_corrections.h"
#include "corrections/correction_chain.h"
#include "corrections/picture_history.h"
#include "photo/photo_pipeline.h"
#include "platform/prompts.h"
#include "processing/picture_space.h"
#include "settings/settings_record.h"
#include "support/clock.h"
#include "support/diagnostics.h"
#include "support/path_text.h"
#include "support/picture_file.h"
#include "support/png_file.h"

namespace orvelle {

namespace fs = std::filesystem;

namespace {

// Names have a resolution of one second; a later capture in the same second
// gets "_1", "_2", ... so no capture overwrites another.
fs::path unused_png_path(const fs::path& folder, const std::string& stem) {
    // With the error code, exists() does not throw. A folder that cannot be examined counts as not
    // holding the name, which ends the loop, and a problem there then shows up when the file is
    // written.
    std::error_code error;
    fs::path path = folder / (stem + ".png");
    for (int n = 1; fs::exists(path, error); ++n) {
        path = folder / (stem + "_" + std::to_string(n) + ".png");
    }
    return path;
}

QString file_name(const fs::path& path) { return QString::fromStdString(utf8_of(path.filename())); }

QStringList picture_filters() { return picture_file_filters(); }

// The picture in a file the user chose; empty after the box that says why.
cv::Mat read_chosen_picture(Prompts& prompts, QWidget* parent, const std::string& path) {
    cv::Mat picture;
    // BusyCursor lives inside the try block, so it is gone before any of the error boxes opens,
    // also after an exception.
    try {
        BusyCursor busy;
        picture = read_picture(path_from_utf8(path));
    } catch (const PictureEndsEarly& error) {
        prompts.show_error(parent, "Invalid Image",
                           error_text(error) + "\n\nPlease select a whole image file.");
        return {};
    } catch (const std::exception& error) {
        // Pictures above the size limit are refused with an error.
        prompts.show_error(parent, "Error", "Error reading image:\n" + error_text(error));
        return {};
    }
    // A file can also fail without an exception, as an empty picture. It is returned as such after
    // the box, so callers test empty() for every kind of failure and need not report it again.
    if (picture.empty()) {
        prompts.show_error(parent, "Invalid Image",
                           "Could not read the selected image file.\n\n"
                           "Please select a valid image file.");
    }
    return picture;
}

}  // namespace

// Gathers the corrections in force at the time of the call. An unset skip_spatial_correction
// counts as false, so the spatial step is left out only when the flag holds true.
Corrections CameraApp::capture_corrections() const {
    // The spatial wizard's own grid photograph must not be corrected by the
    // grid it is about to measure.
    return build_corrections(workspace_.lens.get(), workspace_.grid.get(), current_settings(),
                             {.spatial = !skip_spatial_correction.value_or(false)});
}

cv::Mat CameraApp::apply_correction_chain(const cv::Mat& frame) const {
    return capture_photo(frame, capture_corrections());
}

// Shared by captures and imported photos: corrects the frame and writes it as a new PNG in the
// output folder. It leaves the current picture alone; the caller passes the returned path to
// set_current_image(). Without a path nothing was stored, and callers stop there.
std::optional<fs::path> CameraApp::store_capture(const cv::Mat& frame, bool through_perspective,
                                                 bool imported) {
    // Taken before the corrections run, so the name tells when the frame came in and not when a
    // slow correction ended.
    const std::string timestamp = capture_timestamp();
    if (refuse_broken_chain()) return std::nullopt;
    // A failed step must not lose the frame silently: the user is told and
    // nothing is written or changed.
    cv::Mat corrected;
    try {
        BusyCursor busy;
        Corrections corrections = capture_corrections();
        // Drops the warp from this local set only; the settings keep it for the next capture.
        if (!through_perspective) corrections.perspective.reset();
        corrected = capture_photo(frame, corrections);
    } catch (const SpatialMapMismatch& mismatch) {
        // Cropping or padding to the map's size would save a wrong picture.
        const QString sizes =
            QString(
                "The spatial calibration was made for pictures of %1 x %2 pixels, but this "
                "%5 is %3 x %4 pixels where it applies.")
                .arg(mismatch.map_size.width)
                .arg(mismatch.map_size.height)
                .arg(mismatch.picture_size.width)
                .arg(mismatch.picture_size.height)
                .arg(imported ? "photo" : "capture");
        prompts().show_error(
            root, "Spatial Calibration Mismatch",
            sizes + (imported ? "\n\nThe photo was not imported. Import photos taken at the size "
                                "the calibrations were made for, open this one as it is with "
                                "File > Open Image..., or redo the grid calibration:\n"
                                "Calibration > Spatial Grid Calibration (Beta)"
                              : "\n\nThe image was not saved. Please redo the grid "
                                "calibration:\nCalibration > Spatial Grid Calibration (Beta)"));
        return std::nullopt;
    } catch (const std::exception& error) {
        if (imported) {
            prompts().show_error(root, "Import Error",
                                 "The photo could not be corrected, so it was not imported:\n\n" +
                                     error_text(error) +
                                     "\n\nTo process it as it is, without the corrections, "
                                     "open it with File > Open Image...");
        } else {
            prompts().show_error(root, "Capture Error",
                                 "Error during capture:\n\n" + error_text(error));
        }
        return std::nullopt;
    }

    const fs::path path = unused_png_path(path_from_utf8(output_dir), "capture_" + timestamp);
    // Writing has its own try block, so a full disk or a missing folder is reported as a save
    // error and not as a failed correction.
    try {
        BusyCursor busy;
        write_png(path, corrected);
    } catch (const std::exception& error) {
        prompts().show_error(root, "Save Error", "Image not saved!\n\n" + error_text(error));
        return std::nullopt;
    }
    return path;
}

// Makes a file the current picture and clears what belonged to the one before, including any
// processing result. It resets imported_from and current_image_opened, so a caller that needs them
// must set them after this call. It does not touch image_lens_corrected, which callers set
// themselves.
void CameraApp::set_current_image(const std::string& path, const PictureHistory& history) {
    workspace_.picture = path;
    workspace_.imported_from.reset();
    workspace_.picture_history = history;
    current_image_opened = false;
    clear_processing_result();
    ui_.view_btn->setEnabled(true);
    ui_.process_btn->setEnabled(true);
    if (ui_.process_action != nullptr) ui_.process_action->setEnabled(true);
    update_status_bar();
}

// Takes a fresh frame from the camera, so neither the zoom nor the brightness and contrast of the
// live view cut or change what is read. In calibration mode the raw frame joins the calibration
// set and the current picture stays as it was; otherwise the frame goes through store_capture()
// and becomes the current picture.
void CameraApp::capture_image() {
    if (!camera_active || !camera) {
        prompts().show_warning(root, "No Camera", "Camera not active!");
        return;
    }
    cv::Mat frame;
    // A read that reports success can still hand back an empty frame, so both are tested.
    if (!camera->read(frame) || frame.empty()) {
        prompts().show_error(root, "Error", "Could not capture frame!");
        return;
    }

    if (calibration_mode) {
        // Calibration needs the lens as it is: no adjustment, no correction.
        const fs::path path =
            unused_png_path(path_from_utf8(calib_dir), "calib_" + capture_timestamp());
        try {
            write_png(path, frame);
        } catch (const std::exception& error) {
            prompts().show_error(root, "Save Error", "Image not saved!\n\n" + error_text(error));
            return;
        }
        // Added only after the file was written, so the count shown matches the images that were
        // saved. From the tenth on, the box below appears after each further image.
        calibration_images.push_back(utf8_of(path));
        const int count = static_cast<int>(calibration_images.size());
        ui_.counter_label->setText(QString("Calibration images: %1/10 minimum").arg(count));
        if (count >= 10) {
            prompts().show_info(root, "Ready",
                                QString("Captured %1 images!\n\nRun calibration from menu:\n"
                                        "Calibration > Run Camera Calibration")
                                    .arg(count));
        }
        return;
    }

    const std::optional<fs::path> path = store_capture(frame);
    if (!path) return;
    image_lens_corrected =
        lens_correction_done(PictureOrigin::capture, apply_lens_correction_to_loaded.get());
    // The history records which corrections the saved picture went through;
    // offer_target_without_old_warp() later relies on it.
    set_current_image(utf8_of(*path), capture_history(capture_corrections()));
    update_counter();
    report_action("Captured " + file_name(*path));
    prompts().show_info(root, "Success", "Image saved!\n\n" + file_name(*path));
}

void CameraApp::import_photo() {
    const QString chosen = prompts().choose_open_file(
        root, "Import Photo", photo_start_folder(base_dir), picture_filters());
    if (chosen.isEmpty()) return;
    import_photo_file(chosen);
}

QString CameraApp::photo_start_folder(const std::string& otherwise) const {
    // The remembered folder may have been removed since, in which case the dialog starts in the
    // caller's choice.
    if (!photo_dir.empty() && QFileInfo(QString::fromStdString(photo_dir)).isDir())
        return QString::fromStdString(photo_dir);
    return QString::fromStdString(otherwise);
}

// Returns true only once the photo is corrected, stored, made current and displayed. On false the
// current picture is unchanged, since every early return comes before set_current_image().
bool CameraApp::import_photo_file(const QString& photo, bool through_perspective) {
    const cv::Mat frame = read_chosen_picture(prompts(), root, photo.toStdString());
    if (frame.empty()) return false;
    // This set serves only the history, as store_capture() builds its own. Both must leave out the
    // perspective under the same condition, or the history would name a warp the saved picture
    // never had.
    Corrections corrections = capture_corrections();
    if (!through_perspective) corrections.perspective.reset();
    const std::optional<fs::path> path = store_capture(frame, through_perspective, true);
    if (!path) return false;
    // The origin is `capture` although the photo came from a file, because the current picture is
    // now the corrected PNG and not the photo itself.
    image_lens_corrected =
        lens_correction_done(PictureOrigin::capture, apply_lens_correction_to_loaded.get());
    const PictureHistory history = capture_history(corrections);
    set_current_image(utf8_of(*path), history);
    // Must follow set_current_image(), which clears it. It lets offer_target_without_old_warp()
    // import the same photo again without asking for it.
    workspace_.imported_from = photo.toStdString();
    // The capture is what Open Recent opens again, corrected already; the
    // next import starts in the photo's folder.
    recent_images.add(utf8_of(*path));
    photo_dir = QFileInfo(photo).absolutePath().toStdString();
    save_app_prefs();
    view_mode.set(kLoadedImage);
    {
        BusyCursor busy;
        display_static_image(workspace_.picture);
    }
    update_counter();
    const QString name = QFileInfo(photo).fileName();
    // Success needs no decision: a status line, not a box.
    report_action(QString("Imported %1 (corrected for: %2) as %3; you can now process it")
                      .arg(name, QString::fromStdString(history_text(history)), file_name(*path)));
    print_line("Imported photo: " + photo.toStdString() + " as " + utf8_of(*path));
    return true;
}

// Returns true when the caller can go on with the current picture, whether it was replaced, needed
// no change or the user declined. False means that the user closed the file dialog or the new
// import failed.
bool CameraApp::offer_target_without_old_warp() {
    if (!settings().perspective_matrix || !settings().perspective_size) return true;
    // Nothing is asked when the history is unknown or names no warp, as the old correction is then
    // not known to have cut the picture.
    if (!workspace_.picture_history.known || !workspace_.picture_history.perspective) return true;
    const bool again = prompts().ask_yes_no(
        root, "Picture Warped Already",
        "This picture went through the perspective correction in force, so the new target's "
        "corners can lie outside it, where they can be neither found nor placed.\n\nImport "
        "the target photo again without that warp (the other corrections still apply) and "
        "place the corners on it?");
    if (!again) return true;
    // Only an imported picture knows the photo it came from. For a camera capture, or when that
    // photo has since been moved, the user is asked for a file.
    QString photo =
        workspace_.imported_from ? QString::fromStdString(*workspace_.imported_from) : QString();
    if (photo.isEmpty() || !QFileInfo::exists(photo)) {
        photo = prompts().choose_open_file(root, "Import Target Photo",
                                           photo_start_folder(base_dir), picture_filters());
        if (photo.isEmpty()) return false;
    }
    // `false` leaves out just the warp; the lens and spatial corrections still apply.
    return import_photo_file(photo, false);
}

// Needs perspective_matrix and perspective_size to be set, since both are read unchecked. Warps
// the picture the corners were placed on, saves it as a capture and shows it.
void CameraApp::show_corrected_target(const cv::Mat& picked_on, bool picked_through_old_warp,
                                      const std::optional<cv::Mat>& old_warp) {
    // A picture the old warp made is first taken back through it.
    cv::Mat matrix = settings().perspective_matrix->clone();
    // The rightmost matrix acts first: a point goes back through the old warp and then through the
    // new one. If the old warp doubled sizes and the new one triples them, a point at 20 returns
    // to 10 and lands on 30, so the product scales by 1.5.
    if (picked_through_old_warp && old_warp) matrix = matrix * old_warp->inv();
    PictureHistory history = workspace_.picture_history;
    if (!history.known) {
        // The picker lens-corrected an opened photo that still owed it.
        history.known = true;
        // Reads image_lens_corrected while it still describes the picture the corners were placed
        // on; the assignment further down overwrites it for the new file.
        history.lens = !image_lens_corrected && workspace_.lens->is_calibrated();
    }
    history.perspective = true;
    cv::Mat corrected;
    const fs::path path =
        unused_png_path(path_from_utf8(output_dir), "capture_" + capture_timestamp());
    try {
        BusyCursor busy;
        corrected =
            warp_perspective(picked_on, PerspectiveWarp{matrix, *settings().perspective_size});
        write_png(path, corrected);
    } catch (const std::exception& error) {
        // The correction is set; only the look at it is missing.
        report_action("Perspective set; the corrected target could not be saved: " +
                      error_text(error));
        // The current picture is replaced only after the write succeeded, so leaving here keeps
        // the view and the workspace on the old one.
        return;
    }
    image_lens_corrected =
        lens_correction_done(PictureOrigin::capture, apply_lens_correction_to_loaded.get());
    set_current_image(utf8_of(path), history);
    view_mode.set(kLoadedImage);
    {
        BusyCursor busy;
        display_static_image(workspace_.picture);
    }
    update_counter();
    report_action("The view shows the target corrected: " + file_name(path));
}

// Decides between importing with corrections and opening as it is. The user is asked only when an
// import would change something and the file does not lie in the output folder.
void CameraApp::open_dropped_file(const QString& path) {
    const PictureHistory would_get = capture_history(capture_corrections());
    // The program's own captures are corrected already; so is anything when
    // there is nothing to correct with.
    const bool own_capture = QFileInfo(path).absolutePath() ==
                             QFileInfo(QString::fromStdString(output_dir)).absoluteFilePath();
    // The folders are compared exactly, so a file in a subfolder of the output folder does not
    // count as an own capture and leads to the question.
    if (own_capture || !(would_get.lens || would_get.spatial || would_get.perspective)) {
        open_image_file(path);
        return;
    }
    const bool import = prompts().ask_yes_no(
        root, "Import Photo?",
        QString("Is %1 a photograph as the camera took it?\n\nYes: import it through the "
                "capture corrections (%2) and save it as a capture.\nNo: open it as it is, as a "
                "picture that is corrected already.")
            .arg(QFileInfo(path).fileName(), QString::fromStdString(history_text(would_get))));
    if (import) {
        import_photo_file(path);
    } else {
        open_image_file(path);
    }
}

void CameraApp::open_image() {
    const QString chosen = prompts().choose_open_file(
        root, "Open Image", QString::fromStdString(output_dir), picture_filters());
    if (chosen.isEmpty()) return;
    open_image_file(chosen);
}

void CameraApp::open_image_file(const QString& chosen) {
    const std::string path = chosen.toStdString();

    // The file is read here to prove that it is a picture and to learn its size; the pixels are
    // dropped, and display_static_image() gets the path. On failure the user has seen a box
    // already and the current picture stays.
    const cv::Size size = read_chosen_picture(prompts(), root, path).size();
    if (size.empty()) return;

    // A photo as the camera took it is lens-corrected where corners are
    // picked on it, whatever the tick says: the corrections are measured on
    // corrected pictures.
    image_lens_corrected =
        lens_correction_done(PictureOrigin::opened_file, apply_lens_correction_to_loaded.get()) &&
        !raw_camera_frame(*workspace_.lens, size);
    set_current_image(path, PictureHistory{});
    // The lens tick decides whether an opened file still owes the lens correction.
    current_image_opened = true;
    view_mode.set(kLoadedImage);
    {
        BusyCursor busy;
        display_static_image(workspace_.picture);
    }
    recent_images.add(path);
    save_app_prefs();
    report_action("Image loaded: " + QFileInfo(chosen).fileName() +
                  "; you can now process it, or use it for scale or perspective calibration");
    print_line("Loaded image: " + path);
}

void CameraApp::on_lens_correction_tick() {
    // Captures and imports were stored with their corrections applied, so the tick changes nothing
    // for them.
    if (!current_image_opened) return;
    image_lens_corrected =
        lens_correction_done(PictureOrigin::opened_file, apply_lens_correction_to_loaded.get());
    // In the live view there is nothing to redraw; the new state is kept in image_lens_corrected
    // alone.
    if (view_mode.get() == kLoadedImage) {
        BusyCursor busy;
        _refresh_static_view();
    }
    if (!workspace_.lens->is_calibrated()) {
        report_action("No lens calibration: the opened image is shown as it is");
    } else {
        // True means that no lens correction is owed, so the picture appears unchanged; false
        // means that the view applies the correction.
        report_action(image_lens_corrected ? "Opened image shown as it is"
                                           : "Opened image shown lens-corrected");
    }
}

// Counts by looking through the folder each time, so files added or deleted outside the program
// are taken into account. A folder that cannot be opened gives 0, and an error on the way ends the
// loop with the count so far.
void CameraApp::update_counter() {
    int count = 0;
    std::error_code error;
    for (fs::directory_iterator it(path_from_utf8(output_dir), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = utf8_of(it->path().filename());
        // Any name ending in lower-case .png counts, whatever it begins with; "a.PNG" does not,
        // and subfolders are not entered.
        if (name.ends_with(".png")) ++count;
    }
    // The same label shows the number of calibration images in calibration mode, so this text
    // replaces that one.
    ui_.counter_label->setText(QString("Images captured: %1").arg(count));
}

}  // namespace orvelle
