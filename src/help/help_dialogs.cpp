#include "help/help_dialogs.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "gui/widget_style.h"

// The page texts live in a resource of a static library; naming its
// initialiser keeps the linker from dropping it. Must sit outside any namespace.
static void init_help_resources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(help_pages);
        return true;
    }();
    (void)registered;
}

namespace orvelle {

namespace {

struct HelpPage {
    const char* resource;  // file name below :/help/
    const char* title;
    int width, height;   // window, pixels
    int columns, lines;  // text area, characters x lines
};

constexpr HelpPage kGettingStarted{
    "getting_started.txt", "Getting Started - Orvelle", 700, 600, 80, 30};
constexpr HelpPage kCameraCalibration{
    "camera_calibration.txt", "Camera Calibration Guide", 700, 600, 80, 30};
constexpr HelpPage kScaleCalibration{
    "scale_calibration.txt", "Scale Calibration Guide", 700, 600, 80, 30};
constexpr HelpPage kPerspectiveCorrection{
    "perspective_correction.txt", "Perspective Correction Guide", 700, 600, 80, 30};
constexpr HelpPage kProcessingSettings{
    "processing_settings.txt", "Processing Settings Guide", 700, 600, 80, 30};
constexpr HelpPage kControlsReference{
    "controls_reference.txt", "Controls Reference", 700, 500, 80, 25};
constexpr HelpPage kTroubleshooting{
    "troubleshooting.txt", "Troubleshooting Guide", 700, 600, 80, 30};

QString page_text(const char* resource) {
    init_help_resources();
    QFile file(QString(":/help/") + resource);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// A wrapped text area that asks for room for a number of characters and lines.
class PageTextArea final : public QPlainTextEdit {
  public:
    PageTextArea(int columns, int lines) : columns_(columns), lines_(lines) {}

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        const int frame = 2 * frameWidth() + 2 * static_cast<int>(document()->documentMargin());
        return {metrics.averageCharWidth() * columns_ + frame,
                metrics.lineSpacing() * lines_ + frame};
    }

  private:
    int columns_, lines_;
};

// A top-level window owned by `parent`: it stays above it, has no task-bar
// entry of its own, does not block it, and frees itself when closed. Escape
// closes it, as it would a dialog.
QWidget* new_child_window(QWidget* parent, const QString& title, int width, int height) {
    auto* window = new QWidget(parent, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    window->resize(width, height);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
    return window;
}

void add_close_button(QWidget* window, QVBoxLayout* layout) {
    auto* close = new QPushButton("Close");
    QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);
    layout->addSpacing(10);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
}

void show_page(QWidget* parent, const HelpPage& page) {
    QWidget* window = new_child_window(parent, page.title, page.width, page.height);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(10, 10, 10, 0);
    layout->setSpacing(0);

    auto* text = new PageTextArea(page.columns, page.lines);
    text->setFont(arial(10));
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setPlainText(page_text(page.resource));
    text->moveCursor(QTextCursor::Start);
    text->setReadOnly(true);
    layout->addWidget(text, 1);

    add_close_button(window, layout);
    window->show();
}

QLabel* label(const QString& text, const QFont& font) {
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// Stacks widgets that each want some empty space above and below them,
// inside a frame with an inner margin. Neighbours share the space between
// them (the larger of the two wishes) and the frame's margin counts as space
// at its edges, which keeps the About window's content within 400 pixels.
class SpacedStack {
  public:
    SpacedStack(QVBoxLayout* layout, int margin)
        : layout_(layout), margin_(margin), pending_(margin) {
        layout_->setContentsMargins(margin, 0, margin, 0);
        layout_->setSpacing(0);
    }

    void add(QWidget* widget, int space, int stretch = 0) {
        layout_->addSpacing(std::max(pending_, space));
        layout_->addWidget(widget, stretch);
        pending_ = space;
    }
    void finish() { layout_->addSpacing(std::max(pending_, margin_)); }

  private:
    QVBoxLayout* layout_;
    int margin_;
    int pending_;
};

}  // namespace

void HelpDialogs::show_getting_started(QWidget* parent) { show_page(parent, kGettingStarted); }
void HelpDialogs::show_camera_calibration(QWidget* parent) {
    show_page(parent, kCameraCalibration);
}
void HelpDialogs::show_scale_calibration(QWidget* parent) { show_page(parent, kScaleCalibration); }
void HelpDialogs::show_perspective_correction(QWidget* parent) {
    show_page(parent, kPerspectiveCorrection);
}
void HelpDialogs::show_processing_settings(QWidget* parent) {
    show_page(parent, kProcessingSettings);
}
void HelpDialogs::show_controls_reference(QWidget* parent) {
    show_page(parent, kControlsReference);
}
void HelpDialogs::show_troubleshooting(QWidget* parent) { show_page(parent, kTroubleshooting); }

void HelpDialogs::show_about(QWidget* parent) {
    QWidget* window = new_child_window(parent, "About Orvelle", 500, 400);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* frame = new QWidget;
    SpacedStack stack(new QVBoxLayout(frame), 20);
    stack.add(label("Orvelle", arial(18, true)), 10);
    stack.add(label("Version 1.0", arial(12)), 5);
    QLabel* description = label(
        "Turns camera photographs of flat parts into DXF drawings in inches.\n"
        "Backlit photography and edge detection trace each outline and hole.",
        arial(10));
    stack.add(description, 15);

    auto* features = new QGroupBox("Features");
    auto* features_layout = new QVBoxLayout(features);
    features_layout->setContentsMargins(10, 10, 10, 10);
    auto* feature_lines = new QLabel(
        "• Camera calibration for lens distortion correction\n"
        "• Perspective correction for camera angle compensation\n"
        "• Precision scale calibration with zoom/pan\n"
        "• Real-time image processing preview\n"
        "• Adjustable edge detection parameters\n"
        "• DXF export with organized layers\n"
        "• Live/Loaded/Processed view modes, all with zoom and pan\n"
        "• Named presets for different materials/thicknesses\n"
        "• Spatial grid calibration (beta)");
    feature_lines->setFont(arial(9));
    feature_lines->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    features_layout->addWidget(feature_lines, 1);
    stack.add(features, 10, 1);

    QLabel* credits = label("Built with Qt, OpenCV, libharu, nlohmann-json and libzip", arial(9));
    credits->setStyleSheet("color: grey;");
    stack.add(credits, 10);
    stack.finish();

    outer->addWidget(frame, 1);
    add_close_button(window, outer);

    // Lay it out first, then centre it on the screen rather than on the parent.
    outer->activate();
    window->resize(500, 400);
    const QScreen* screen = parent != nullptr && parent->screen() != nullptr
                                ? parent->screen()
                                : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect area = screen->geometry();
        window->move(area.x() + area.width() / 2 - window->width() / 2,
                     area.y() + area.height() / 2 - window->height() / 2);
    }
    window->show();
}

}  // namespace orvelle
