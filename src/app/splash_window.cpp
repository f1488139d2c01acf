/*
 * Builds a fixed-size, frameless window from a vertical stack of labels: an optional icon, three
 * lines of text and a line of moving dots. The constructor does the whole layout, places the
 * window in the middle of the primary screen and starts the animation, which from then on re-arms
 * itself through a single-shot timer. The dots label must exist before the first animation step,
 * because that step writes to it at once.
 */
#include "app/splash_window.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <opencv2/imgproc.hpp>

namespace orvelle {

namespace {

// Shared by the window, the text labels and the area behind the icon's transparent pixels, so that
// no edges show between them.
constexpr const char* kBackground = "#2c3e50";

QLabel* line(const QString& text, int points, bool bold, const char* colour) {
    auto* label = new QLabel(text);
    QFont font("Arial", points);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QString("color: %1; background: %2;").arg(colour, kBackground));
    return label;
}

// The icon at 100 x 100 with a Lanczos filter, laid on the background colour.
QPixmap splash_icon(const QString& icon_path) {
    // An icon file holds several sizes; resample the largest.
    const QIcon file(icon_path);
    const QList<QSize> sizes = file.availableSizes();
    // No sizes means nothing could be loaded. The null pixmap returned here is what the
    // constructor tests before it adds an icon row.
    if (sizes.isEmpty()) return {};
    const QSize largest = *std::max_element(sizes.begin(), sizes.end(), [](QSize a, QSize b) {
        return a.width() * a.height() < b.width() * b.height();
    });
    // ARGB32 holds four 8-bit channels per pixel, which is the layout CV_8UC4 describes below.
    QImage icon = file.pixmap(largest).toImage().convertToFormat(QImage::Format_ARGB32);
    if (icon.isNull()) return {};
    // Both matrices borrow the pixel memory of a QImage instead of copying it, so the images must
    // outlive them. The row stride is passed along because an image row may be wider than its
    // pixels.
    const cv::Mat source(icon.height(), icon.width(), CV_8UC4, icon.bits(),
                         static_cast<size_t>(icon.bytesPerLine()));
    QImage resized(100, 100, QImage::Format_ARGB32);
    cv::Mat target(100, 100, CV_8UC4, resized.bits(), static_cast<size_t>(resized.bytesPerLine()));
    // The target already has the requested size and type, so OpenCV writes straight into the
    // memory of `resized` and allocates nothing new.
    cv::resize(source, target, cv::Size(100, 100), 0, 0, cv::INTER_LANCZOS4);
    QPixmap pixmap(100, 100);
    pixmap.fill(QColor(kBackground));
    QPainter painter(&pixmap);
    painter.drawImage(0, 0, resized);
    return pixmap;
}

}  // namespace

SplashWindow::SplashWindow(const QString& icon_path) {
    setWindowTitle("Orvelle");
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(500, 350);
    setStyleSheet(QString("background: %1;").arg(kBackground));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The margin goes both above and below a widget, so the gaps of neighbours add up: 10 under
    // the title and 5 over the version line leave 15 pixels.
    const auto add = [layout](QWidget* widget, int margin) {
        layout->addSpacing(margin);
        layout->addWidget(widget, 0, Qt::AlignHCenter);
        layout->addSpacing(margin);
    };

    const QPixmap icon = icon_path.isEmpty() ? QPixmap() : splash_icon(icon_path);
    if (!icon.isNull()) {
        auto* icon_label = new QLabel;
        icon_label->setPixmap(icon);
        add(icon_label, 20);
        has_icon_ = true;
    }
    add(line("Orvelle", 24, true, "white"), 10);
    add(line("Version 1.0", 10, false, "#ecf0f1"), 5);
    add(line("Please be patient while we\nwake up the tiny engineers...", 14, false, "#3498db"),
        20);
    dots_ = line("", 14, false, "#3498db");
    add(dots_, 5);
    layout->addStretch(1);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // 250 and 175 are half the fixed window size; on a 1920 x 1080 screen the corner lands at
        // (710, 365).
        move(area.width() / 2 - 250, area.height() / 2 - 175);
    }
    animate_dots();
}

void SplashWindow::animate_dots() {
    static const char* const kDots[] = {"   ", ".  ", ".. ", "..."};
    // The remainder walks through the four texts and starts over, so a full cycle takes 4 x 400 ms
    // = 1.6 s.
    dots_->setText(kDots[dot_step_ % 4]);
    ++dot_step_;
    // The timer belongs to this window, so it stops when the window is gone.
    QTimer::singleShot(400, this, [this] { animate_dots(); });
}

}  // namespace orvelle
