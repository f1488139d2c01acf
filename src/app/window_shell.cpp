// The window around the commands: status bar, keys without a menu entry,
// dropped image files, File > Open Recent, and where windows open.
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QUrl>

#include "app/camera_app.h"
#include "app/camera_view.h"
#include "app/status_texts.h"
#include "app/window_placement.h"
#include "calibration/lens_doubt.h"
#include "gui/widget_style.h"
#include "settings/scale_origin.h"
#include "support/number_format.h"
#include "support/path_text.h"

namespace orvelle {

namespace {

// The one local file of a drag, when it has an image file's extension.
QString dropped_image(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().front();
    if (!url.isLocalFile()) return {};
    const QString path = url.toLocalFile();
    static const QStringList kImageSuffixes = {"png", "jpg", "jpeg", "bmp", "tif", "tiff"};
    return kImageSuffixes.contains(QFileInfo(path).suffix().toLower()) ? path : QString();
}

// Opens an image file dropped anywhere on the main window, and brings the
// status bar up to date whenever the main window becomes active again (a
// fine-tuning or picker window may have changed the scale meanwhile).
class MainWindowEvents final : public QObject {
  public:
    explicit MainWindowEvents(CameraApp& app) : QObject(app.root), app_(app) {
        setObjectName(kMainWindowEventsName);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != app_.root) return false;
        switch (event->type()) {
            case QEvent::DragEnter: {
                auto* drag = static_cast<QDragEnterEvent*>(event);
                if (dropped_image(drag->mimeData()).isEmpty()) return false;
                drag->acceptProposedAction();
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                const QString path = dropped_image(drop->mimeData());
                if (path.isEmpty()) return false;
                drop->acceptProposedAction();
                app_.open_dropped_file(path);
                return true;
            }
            case QEvent::WindowActivate:
                app_.update_status_bar();
                return false;
            default:
                return false;
        }
    }

  private:
    CameraApp& app_;
};

// Opens every other window of the program centred on the main window the
// first time it is shown, unless its own code placed it already, and keeps
// it on the screen: a window taller or wider than the screen gives way.
class WindowCentring final : public QObject {
  public:
    explicit WindowCentring(QMainWindow* main_window)
        : QObject(main_window), main_window_(main_window) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow() || window == main_window_ || window->windowType() == Qt::Popup ||
            window->windowType() == Qt::ToolTip || window->property(kPlacedProperty).toBool()) {
            return false;
        }
        window->setProperty(kPlacedProperty, true);
        const bool on_main = main_window_->isVisible();
        const QScreen* screen = on_main ? main_window_->screen() : window->screen();
        if (screen == nullptr) return false;
        // The frame is known only once shown; until then allow for it.
        const QSize known = window->frameGeometry().size();
        QRect frame(window->pos(), known == window->size() ? known + kWindowFrameAllowance : known);
        if (!window->testAttribute(Qt::WA_Moved) && on_main) {
            frame.moveTopLeft(centred_on(main_window_->frameGeometry(), known));
        }
        const QRect placed = kept_on_screen(frame, screen->availableGeometry());
        if (placed.size() != frame.size())
            window->resize(placed.size() - (frame.size() - window->size()));
        window->move(placed.topLeft());
        return false;
    }

  private:
    static constexpr const char* kPlacedProperty = "orvelle_placed";
    QMainWindow* main_window_;
};

QLabel* status_field(QStatusBar* bar, bool permanent) {
    auto* label = new QLabel;
    label->setContentsMargins(6, 0, 6, 0);
    if (permanent) {
        bar->addPermanentWidget(label);
    } else {
        bar->addWidget(label, 1);
    }
    return label;
}

}  // namespace

void CameraApp::setup_window_shell() {
    QStatusBar* bar = root->statusBar();
    ui_.action_status = status_field(bar, false);
    ui_.action_status->setText("Ready");
    // The link after an export opens its folder.
    QObject::connect(ui_.action_status, &QLabel::linkActivated, root,
                     [this](const QString& link) { open_export_folder(QUrl(link).toLocalFile()); });
    ui_.scale_status = status_field(bar, true);
    ui_.lens_status = status_field(bar, true);
    ui_.perspective_status = status_field(bar, true);
    ui_.picture_status = status_field(bar, true);
    update_status_bar();

    // Keys of commands that live on panel buttons rather than in a menu.
    auto* capture = new QAction("Capture Image", root);
    capture->setShortcuts({QKeySequence(Qt::Key_Space), QKeySequence(Qt::Key_F5)});
    QObject::connect(capture, &QAction::triggered, root, [this] { ui_.capture_btn->click(); });
    auto* zoom_reset = new QAction("Reset Zoom", root);
    zoom_reset->setShortcuts({QKeySequence(Qt::Key_0), QKeySequence(Qt::CTRL | Qt::Key_0)});
    QObject::connect(zoom_reset, &QAction::triggered, root, [this] { on_mouse_double_click(); });
    root->addActions({capture, zoom_reset});

    root->setAcceptDrops(true);
    root->installEventFilter(new MainWindowEvents(*this));
    qApp->installEventFilter(new WindowCentring(root));

    // The first size and place: on the screen, whatever its size.
    if (const QScreen* screen = root->screen()) {
        const QRect available = screen->availableGeometry();
        const QSize room = available.size() - kWindowFrameAllowance;
        const QSize around_view =
            root->minimumSizeHint() - ui_.canvas->minimumSize() + kWindowFrameAllowance;
        ui_.canvas->setMinimumSize(CameraView::minimum_for_screen(available.size(), around_view));
        root->resize(first_window_size(root->size(), room, root->minimumSizeHint()));
        root->move(centred_on(available, root->size() + kWindowFrameAllowance));
    }
}

void CameraApp::update_status_bar() {
    if (ui_.scale_status_label != nullptr) {
        const ScaleLabel label = scale_label(scale_source, workspace_.processor->scale_is_set());
        set_label(ui_.scale_status_label, label.text, label.colour);
    }
    if (ui_.scale_status == nullptr) return;
    const auto& x = workspace_.processor->pixels_per_inch_x;
    const auto& y = workspace_.processor->pixels_per_inch_y;
    QString scale = "Scale: not set";
    if (workspace_.processor->scale_is_set() && x && *x > 0.0) {
        const QString x_text = QString::fromStdString(format_fixed(*x, 2));
        const QString figures = y && *y > 0.0 && *y != *x
                                    ? x_text + " x " + QString::fromStdString(format_fixed(*y, 2))
                                    : x_text;
        scale =
            !scale_calibrated(scale_source, true)
                ? QString("Scale: %1 px/inch (default, not calibrated)").arg(figures)
                : QString("Scale: %1 px/inch (%2)").arg(figures, scale_source_text(scale_source));
    }
    ui_.scale_status->setText(scale);
    QString lens = workspace_.lens->is_calibrated() ? "Lens: corrected" : "Lens: not calibrated";
    // Every capture goes through it, so its warnings stay in sight.
    if (const std::string note = lens_doubt_note(lens_doubts(*workspace_.lens)); !note.empty())
        lens += QString::fromStdString(" (⚠ " + note + ")");
    ui_.lens_status->setText(lens);
    // Said where the user looks first: nothing is captured or processed.
    if (broken_chain()) ui_.lens_status->setText("Calibration: file not usable, stopped");
    ui_.perspective_status->setText(settings().perspective_matrix && settings().perspective_size
                                        ? "Perspective: on"
                                        : "Perspective: off");
    ui_.picture_status->setText(workspace_.picture ? picture_caption(workspace_.picture_history)
                                                   : QString());
}

void CameraApp::report_action(const QString& text) {
    if (ui_.action_status == nullptr) return;
    ui_.action_status->setTextFormat(Qt::PlainText);
    ui_.action_status->setToolTip({});
    ui_.action_status->setText(text);
}

void CameraApp::report_export(const QString& text, const QString& folder, const QString& report) {
    if (ui_.action_status == nullptr) return;
    ui_.action_status->setTextFormat(Qt::RichText);
    ui_.action_status->setToolTip(report);
    ui_.action_status->setText(text.toHtmlEscaped() + " - <a href=\"" +
                               QUrl::fromLocalFile(folder).toString().toHtmlEscaped() +
                               "\">Open Folder</a>");
}

void CameraApp::set_scale_source(ScaleSource source) {
    scale_source = source;
    update_status_bar();
    save_app_prefs();
}

void CameraApp::fill_recent_menu() {
    if (ui_.recent_menu == nullptr) return;
    ui_.recent_menu->clear();
    if (recent_images.paths().empty()) {
        ui_.recent_menu->addAction("No recent images")->setEnabled(false);
        return;
    }
    int number = 1;
    for (const std::string& path : recent_images.paths()) {
        const QString shown = QString::fromStdString(path);
        QAction* entry = ui_.recent_menu->addAction(QString("&%1  %2").arg(number++).arg(shown));
        // A file moved or deleted since stays listed, so the user sees why
        // it cannot be opened.
        entry->setEnabled(QFileInfo::exists(shown));
        QObject::connect(entry, &QAction::triggered, root,
                         [this, shown] { open_image_file(shown); });
    }
}

}  // namespace orvelle
