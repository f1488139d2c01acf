/*
 * Shows an inspected part as a photo with the drawing's outline and deviation whiskers over it,
 * below a verdict text and beside a table of features. Geometry comes in the drawing's inches,
 * PictureFrame turns it into photo pixels, and the painter's transform takes those to the screen.
 * The mouse handlers change the zoom and pan and ask for a repaint, which builds the view again
 * from them. The window owns the drawing and the part; the canvas reads both by reference.
 */
#include "gui/inspection_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "gui/qt_image.h"

namespace orvelle {

// With no shift, an angle of 90 degrees and no mirroring, the drawing point (0, 1) turns back to
// (1, 0) and lands at x = x_pixels_per_inch, y = 0. The two axes keep separate scales, so a length
// in inches can differ in pixels with its direction.
cv::Point2d PictureFrame::to_picture(const cv::Point2d& d) const {
    // The pose's inverse, then inches (Y up) to the picture's pixels (Y down).
    const cv::Point2d v = d - pose.shift;
    const double c = std::cos(pose.angle), s = std::sin(pose.angle);
    cv::Point2d p(c * v.x + s * v.y, -s * v.x + c * v.y);
    // The mirroring is undone after the rotation; swapping the two steps would turn a mirrored
    // part the wrong way.
    if (pose.mirrored) p.y = -p.y;
    return {p.x * scale.x_pixels_per_inch, -p.y * scale.y_pixels_per_inch};
}

namespace {

QColor deviation_colour(double deviation, double tolerance) {
    const double t = std::clamp(deviation / std::max(tolerance, 1e-9), -1.0, 1.0);
    if (t >= 0) return QColor::fromRgbF(t, 0.75 * (1 - t), 0);
    return QColor::fromRgbF(0, 0.75 * (1 + t), -t);
}

QColor verdict_colour(Verdict verdict) {
    switch (verdict) {
        case Verdict::pass:
            return QColor(0, 128, 0);
        case Verdict::marginal:
            return QColor(200, 120, 0);
        case Verdict::fail:
            return QColor(200, 0, 0);
    }
    // Reached just for a value outside the three verdicts, which is then shown as a failure.
    return QColor(200, 0, 0);
}

QPointF q(const cv::Point2d& p) { return {p.x, p.y}; }

// Whiskers: the tolerance shown this many screen pixels long.
constexpr double kWhiskerPixels = 10.0;

}  // namespace

// The photo is converted into the canvas's own image, but the drawing and the part are kept as
// references and must outlive the painting. With mouse tracking off, move events arrive only while
// a button is held.
InspectionCanvas::InspectionCanvas(QWidget* parent, const cv::Mat& photo,
                                   const ReferenceDrawing& drawing, const InspectedPart& part,
                                   const PictureFrame& frame)
    : QWidget(parent), photo_(to_qimage(photo)), drawing_(drawing), part_(part), frame_(frame) {
    setMinimumSize(480, 360);
    setMouseTracking(false);
}

// The largest scale at which the whole photo fits: 1200 x 800 in a 600 x 600 widget gives min(0.5,
// 0.75) = 0.5. A null photo has no size to divide by, hence the 1.0.
double InspectionCanvas::fit_scale() const {
    if (photo_.isNull()) return 1.0;
    return std::min(width() / double(photo_.width()), height() / double(photo_.height()));
}

void InspectionCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(40, 40, 40));
    if (photo_.isNull()) return;
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = fit_scale() * zoom_;
    const QPointF centre(width() / 2.0, height() / 2.0);
    // Qt applies the last call first: a photo point is taken relative to the photo's middle,
    // scaled, then moved to the widget's middle plus the pan. The pan is therefore in screen
    // pixels, whatever the zoom.
    QTransform transform;
    transform.translate(centre.x() + pan_.x(), centre.y() + pan_.y());
    transform.scale(scale, scale);
    transform.translate(-photo_.width() / 2.0, -photo_.height() / 2.0);
    painter.setTransform(transform);
    painter.drawImage(QPointF(0, 0), photo_);

    const double line = 1.2 / scale;  // hairlines whatever the zoom
    // The drawing over the photo.
    painter.setPen(QPen(QColor(0, 200, 255), line * 1.2));
    for (const ReferenceLoop& loop : drawing_.loops) {
        QPainterPath path;
        for (std::size_t i = 0; i < loop.polygon.size(); ++i) {
            const QPointF p = q(frame_.to_picture(loop.polygon[i]));
            if (i == 0) {
                path.moveTo(p);
            } else {
                path.lineTo(p);
            }
        }
        path.closeSubpath();
        painter.drawPath(path);
    }
    // The deviations, exaggerated: the tolerance is kWhiskerPixels on screen.
    const PartInspection& in = part_.inspection;
    const double tolerance = part_.tolerances.general;
    // Converts inches of deviation to photo pixels, which the painter then multiplies by scale.
    // With a tolerance of 0.01 and a scale of 0.5 it is 2000, so a deviation of 0.005 is 10 photo
    // pixels and 5 on screen.
    const double whisker_per_inch = kWhiskerPixels / scale / tolerance;
    // Thins dense outlines so that fewer than 6000 whiskers are drawn: 9000 points give a stride
    // of 3. The minimum of 1 matters, since a stride of 0 would never end the loop.
    const std::size_t stride = std::max<std::size_t>(1, in.points.size() / 3000);
    for (std::size_t i = 0; i < in.points.size(); i += stride) {
        const cv::Point2d d = in.points[i] - in.anchors[i];
        const double length = std::hypot(d.x, d.y);
        // A point lying on its anchor gives no direction to draw in, and the division by length
        // below needs a nonzero value.
        if (length <= 0) continue;
        // Limits a whisker to twice the tolerance, 20 screen pixels, so that a gross deviation
        // does not cover the picture.
        const double shown = std::clamp(in.deviations[i], -2 * tolerance, 2 * tolerance);
        const cv::Point2d a = frame_.to_picture(in.anchors[i]);
        // Maps a point one inch from the anchor along the deviation, so the direction picks up the
        // pose's rotation and mirroring and the unequal axis scales. Dividing by unit leaves the
        // direction alone; the length comes from the absolute deviation, and the sign shows in the
        // colour.
        const cv::Point2d toward = frame_.to_picture(in.anchors[i] + d * (1.0 / length)) - a;
        const double unit = std::hypot(toward.x, toward.y);
        if (unit <= 0) continue;
        const cv::Point2d b = a + toward * (std::abs(shown) * whisker_per_inch / unit);
        painter.setPen(QPen(deviation_colour(in.deviations[i], tolerance), line));
        painter.drawLine(q(a), q(b));
    }
    // Failing and marginal features named where they are worst.
    QFont font = painter.font();
    font.setPointSizeF(9);
    font.setBold(true);
    // Dots and labels keep their size at any zoom because they are drawn in widget pixels; the
    // saved transform still finds their positions.
    painter.resetTransform();
    painter.setFont(font);
    for (const FeatureResult& f : in.features) {
        // A feature without points gets no mark here even when it did not pass; its verdict still
        // stands in the table.
        if (f.verdict == Verdict::pass || f.points == 0) continue;
        const QPointF at = transform.map(q(frame_.to_picture(f.worst_at)));
        painter.setPen(Qt::NoPen);
        painter.setBrush(verdict_colour(f.verdict));
        painter.drawEllipse(at, 4, 4);
        painter.setPen(verdict_colour(f.verdict));
        // The box's width is estimated at 7 pixels a character plus 8, so a six-character name
        // gets 50 pixels.
        painter.fillRect(QRectF(at + QPointF(6, -14), QSizeF(8 + 7 * f.name.size(), 16)),
                         QColor(255, 255, 255, 210));
        painter.drawText(at + QPointF(9, -2), QString::fromStdString(f.name));
    }
    // The whiskers' scale bar.
    const QPointF bar(12, height() - 14);
    painter.fillRect(QRectF(bar - QPointF(6, 16), QSizeF(320, 24)), QColor(255, 255, 255, 210));
    painter.setPen(QPen(Qt::black, 2));
    // Drawn without the transform, the bar stays as long as a whisker of exactly one tolerance at
    // every zoom.
    painter.drawLine(bar, bar + QPointF(kWhiskerPixels, 0));
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(bar + QPointF(kWhiskerPixels + 8, 4),
                     QString("= %1 %2 (the tolerance); red over, blue short")
                         .arg(QString::fromStdString(reported_text(tolerance, drawing_.unit)))
                         .arg(unit_key(drawing_.unit)));
}

void InspectionCanvas::wheelEvent(QWheelEvent* event) {
    const double step = event->angleDelta().y() > 0 ? 1.25 : 1 / 1.25;
    // At 1.0 the whole photo fits the widget, so zooming out stops there.
    const double next = std::clamp(zoom_ * step, 1.0, 64.0);
    // Zoom about the pointer: the point under it stays there.
    const QPointF centre(width() / 2.0, height() / 2.0);
    // The pointer's offset from the photo's middle on screen. At 100 pixels right with zoom 1
    // going to 1.25, the pan becomes -25, and the point lands at -25 + 125 = 100 again. This needs
    // the old zoom_, so zoom_ is set afterwards.
    const QPointF at = event->position() - centre - pan_;
    pan_ -= at * (next / zoom_ - 1);
    zoom_ = next;
    // The clamp returns exactly 1.0 at its lower limit, so the comparison holds, and a fully
    // zoomed-out photo is centred again.
    if (zoom_ == 1.0) pan_ = {0, 0};
    update();
    event->accept();
}

void InspectionCanvas::mousePressEvent(QMouseEvent* event) { drag_from_ = event->position(); }

void InspectionCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    pan_ += event->position() - drag_from_;
    // Moves the start along, so the next event adds just its own step and not the whole drag
    // again.
    drag_from_ = event->position();
    update();
}

void InspectionCanvas::mouseDoubleClickEvent(QMouseEvent*) {
    zoom_ = 1.0;
    pan_ = {0, 0};
    update();
}

// Closing the window deletes it along with its public child widgets, so a pointer to it must not
// be used after that.
InspectionWindow::InspectionWindow(QWidget* parent, const cv::Mat& photo, ReferenceDrawing drawing,
                                   InspectedPart part, const PictureFrame& frame)
    : QWidget(parent, Qt::Window), drawing_(std::move(drawing)), part_(std::move(part)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Inspect Against Drawing");
    // Refers to the member, since the parameter has been moved from.
    const PartInspection& in = part_.inspection;
    const LengthUnit unit = drawing_.unit;
    const QString u = unit_key(unit);
    const auto figure = [unit](double inches) {
        return QString::fromStdString(reported_text(inches, unit));
    };

    auto* layout = new QVBoxLayout(this);
    verdict_label = new QLabel(this);
    // A part that does not match the drawing is shown in red whatever its verdict field holds.
    const QColor colour = in.matches ? verdict_colour(in.verdict) : verdict_colour(Verdict::fail);
    QString text = QString("<b style='color:%1;font-size:14pt'>%2</b>")
                       .arg(colour.name(), QString::fromStdString(in.verdict_name()).toUpper());
    if (!in.matches) text += "<br>" + QString::fromStdString(in.mismatch).toHtmlEscaped();
    text += QString("<br>Photo: %1, part %2 &nbsp; Drawing: %3")
                .arg(QString::fromStdString(part_.photo).toHtmlEscaped())
                .arg(part_.number)
                .arg(QString::fromStdString(part_.reference).toHtmlEscaped());
    // One arg call fills all places together, which lets %2, the unit, appear twice.
    text += QString("<br>Tolerance %1 %2, holes %3 %2; fit: %4%5")
                .arg(figure(part_.tolerances.general), u, figure(part_.tolerances.hole),
                     QString::fromStdString(fit_text(in)),
                     in.pose.mirrored ? "; the part lay face down" : "");
    text += QString("<br>Measurement uncertainty %1 %2; %3")
                .arg(figure(in.uncertainty), u,
                     QString::fromStdString(part_.calibration).toHtmlEscaped());
    for (const std::string& note : drawing_.notes)
        text += "<br><i>Drawing: " + QString::fromStdString(note).toHtmlEscaped() + "</i>";
    verdict_label->setText(text);
    verdict_label->setWordWrap(true);
    layout->addWidget(verdict_label);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    // Gets the window's own members, not the parameters, because the canvas keeps references to
    // them.
    canvas = new InspectionCanvas(splitter, photo, drawing_, part_, frame);
    table = new QTableWidget(static_cast<int>(in.features.size()), 6, splitter);
    table->setHorizontalHeaderLabels(
        {"Feature", "Nominal", "Measured", "Position", "Deviation", "Verdict"});
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < static_cast<int>(in.features.size()); ++row) {
        const FeatureResult& f = in.features[row];
        const bool sized =
            f.kind == FeatureResult::Kind::hole || f.kind == FeatureResult::Kind::arc;
        // Cells that do not apply stay empty: a hole fills all six, an arc lacks the position, and
        // a profile has just its name, deviation and verdict.
        const QString cells[] = {
            QString::fromStdString(f.name),
            f.kind == FeatureResult::Kind::profile ? QString() : figure(f.nominal_size),
            sized ? figure(f.measured_size) : QString(),
            f.kind == FeatureResult::Kind::hole ? figure(f.position_deviation) : QString(),
            figure(f.deviation),
            verdict_text(f.verdict),
        };
        for (int column = 0; column < 6; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column == 5) item->setForeground(verdict_colour(f.verdict));
            table->setItem(row, column, item);
        }
    }
    table->resizeColumnsToContents();
    splitter->addWidget(canvas);
    splitter->addWidget(table);
    // The indices follow the order of the addWidget calls; spare width is shared 3 to 2 in the
    // canvas's favour.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    // Reads the header's length after the columns were fitted to their contents; before that it
    // would hold the default widths.
    table->setMinimumWidth(table->horizontalHeader()->length() + 24);
    layout->addWidget(splitter, 1);
    resize(1200, 720);
}

}  // namespace orvelle
