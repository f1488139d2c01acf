// Reading a reference drawing with dxflib: the part's geometry in model
// space, blocks expanded where they are inserted.
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "inspect/curve_flatten.h"
#include "inspect/reference_drawing.h"
#include "support/number_format.h"

namespace orvelle {

namespace {

// dxflib hands over arc and insert angles in degrees; ellipse angles already come in radians and
// are used without this factor.
constexpr double kDegrees = CV_PI / 180.0;
// How close flattened curves follow the drawing, inches.
constexpr double kCurveChord = 2e-5;

// A 2D affine map from block to model coordinates.
struct Placement {
    cv::Matx23d m{1, 0, 0, 0, 1, 0};
    cv::Point2d apply(cv::Point2d p) const {
        return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2)};
    }
    double determinant() const { return m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0); }
    // Equal scale on both axes and no shear: circles stay circles.
    bool similar() const {
        // Lengths of the two mapped axes and their dot product. Scales of 2 and 2 pass at any
        // turn, and so do 2 and -2, which mirror; 2 and 1 fail on length, a skew on the dot
        // product.
        const double a = std::hypot(m(0, 0), m(1, 0));
        const double b = std::hypot(m(0, 1), m(1, 1));
        const double dot = m(0, 0) * m(0, 1) + m(1, 0) * m(1, 1);
        return std::abs(a - b) <= 1e-9 * std::max(a, b) && std::abs(dot) <= 1e-9 * a * b;
    }
    // Applies this map first and `outer` second, hence `b * a`. The added row 0 0 1 lets the
    // shifts take part in the product.
    Placement then(const Placement& outer) const {
        const cv::Matx33d a(m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), 0, 0, 1);
        const cv::Matx33d b(outer.m(0, 0), outer.m(0, 1), outer.m(0, 2), outer.m(1, 0),
                            outer.m(1, 1), outer.m(1, 2), 0, 0, 1);
        const cv::Matx33d c = b * a;
        Placement result;
        result.m = cv::Matx23d(c(0, 0), c(0, 1), c(0, 2), c(1, 0), c(1, 1), c(1, 2));
        return result;
    }
};

// One placed copy of a block, kept by name and looked up only on expansion, so a block may be
// inserted before its definition has been read.
struct Insert {
    std::string block;
    Placement placement;  // block coordinates (after its base point) to the parent
};

// Geometry read under one block name, or directly in model space, still in its own coordinates and
// drawing units. `base` is subtracted only in expand().
struct Block {
    cv::Point2d base;
    std::vector<DrawingPiece> pieces;
    std::vector<Insert> inserts;
};

// A fresh number for the pieces of one flattened curve.
int next_curve() {
    static int last = 0;
    return ++last;
}

// A piece moved by an affine placement: lines and arcs stay so under a
// similarity, arcs become flattened curves otherwise.
void place_piece(const DrawingPiece& piece, const Placement& at, std::vector<DrawingPiece>& out) {
    if (piece.kind == DrawingPiece::Kind::line) {
        out.push_back(DrawingPiece::line(at.apply(piece.start), at.apply(piece.end)));
        // Carrying the number over keeps the segments of one flattened curve together through each
        // further placement.
        out.back().curve = piece.curve;
        return;
    }
    if (at.similar()) {
        // The determinant of a similar map is plus or minus the scale squared: 1/645.16 for
        // millimetres to inches gives 1/25.4. The start angle is read back from the moved start
        // point, which covers turn and mirror; the sweep must change sign under a mirror, as the
        // arc then runs the other way.
        const double scale = std::sqrt(std::abs(at.determinant()));
        const cv::Point2d centre = at.apply(piece.centre);
        const cv::Point2d start = at.apply(piece.start) - centre;
        const double sweep = at.determinant() < 0 ? -piece.sweep : piece.sweep;
        out.push_back(
            DrawingPiece::arc(centre, piece.radius * scale, std::atan2(start.y, start.x), sweep));
        out.back().curve = piece.curve;
        return;
    }
    // Unequal scales or a skew make the arc part of an ellipse. Points are taken after the map, so
    // the chord limit applies to the placed curve.
    const std::vector<cv::Point2d> points = flatten_curve(
        [&](double t) {
            const double a = piece.start_angle + t * piece.sweep;
            return at.apply(piece.centre + piece.radius * cv::Point2d(std::cos(a), std::sin(a)));
        },
        0.0, 1.0, kCurveChord);
    const int curve = next_curve();
    for (std::size_t i = 1; i < points.size(); ++i) {
        out.push_back(DrawingPiece::line(points[i - 1], points[i]));
        out.back().curve = curve;
    }
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool centre_line_type(const std::string& linetype) {
    const std::string name = upper(linetype);
    return name.find("CENTER") != std::string::npos || name.find("CENTRE") != std::string::npos;
}

// Collects what dxflib reports while it reads the file. Vertices, control points and knots arrive
// in calls after their entity's own, so a polyline or spline stays pending until the next entity,
// a block's start or end, or model_pieces() calls finish(). A new entity handler must call
// finish() first too, or the pending geometry would take in data that is not its own.
class ReferenceReader : public DL_CreationAdapter {
  public:
    std::map<std::string, Block> blocks;
    Block model;
    // Must be known before ellipses and splines arrive, because their flattening limit is derived
    // from it.
    std::optional<int> insunits;
    int left_out = 0;  // centre lines
    int fit_point_splines = 0;

    void setVariableInt(const std::string& key, int value, int) override {
        if (key == "$INSUNITS") insunits = value;
    }
    void addLayer(const DL_LayerData& data) override {
        // Entities are checked against this list as they arrive, so a layer has to be reported
        // before the entities on it.
        if (centre_line_type(attributes.getLinetype())) centre_layers.push_back(upper(data.name));
    }
    void addBlock(const DL_BlockData& data) override {
        // Puts pending geometry into the block it belongs to before `current` moves on.
        finish();
        Block& block = blocks[data.name];
        block.base = {data.bpx, data.bpy};
        current = &block;
    }
    void endBlock() override {
        finish();
        current = &model;
    }
    void addLine(const DL_LineData& data) override {
        finish();
        if (left_out_entity()) return;
        current->pieces.push_back(DrawingPiece::line({data.x1, data.y1}, {data.x2, data.y2}));
    }
    void addArc(const DL_ArcData& data) override {
        finish();
        if (left_out_entity()) return;
        // From 350 to 10 degrees fmod gives -340, and adding 360 leaves a sweep of 20. Equal
        // angles, or 0 to 360, give 0 and so become a full turn.
        double sweep = std::fmod(data.angle2 - data.angle1, 360.0);
        if (sweep <= 0) sweep += 360.0;
        add_in_plane(DrawingPiece::arc({data.cx, data.cy}, data.radius, data.angle1 * kDegrees,
                                       sweep * kDegrees));
    }
    void addCircle(const DL_CircleData& data) override {
        finish();
        if (left_out_entity()) return;
        add_in_plane(DrawingPiece::arc({data.cx, data.cy}, data.radius, 0, 2 * CV_PI));
    }
    void addEllipse(const DL_EllipseData& data) override {
        finish();
        if (left_out_entity()) return;
        const cv::Point2d centre(data.cx, data.cy);
        const cv::Point2d major(data.mx, data.my);
        const double side = mirrored_plane() ? -1.0 : 1.0;
        // The major axis turned a quarter left and scaled by the ratio; a downward extrusion turns
        // it right instead. Centre and major axis are not mirrored, as DXF gives them in world
        // coordinates.
        const cv::Point2d minor = side * data.ratio * cv::Point2d(-major.y, major.x);
        double to = data.angle2;
        while (to <= data.angle1) to += 2 * CV_PI;
        // The curve is still in drawing units, so the inch limit is converted: 2e-5 inches is
        // 5.08e-4 in a millimetre drawing.
        add_points(flatten_curve(
            [&](double t) { return centre + std::cos(t) * major + std::sin(t) * minor; },
            data.angle1, to, kCurveChord / unit_inches()));
    }
    void addPolyline(const DL_PolylineData& data) override {
        finish();
        if (left_out_entity()) return;
        // Set only for an entity that is kept; otherwise it remains empty and addVertex() drops
        // the vertices that follow.
        polyline.emplace();
        polyline->closed = (data.flags & 1) != 0;
        // Taken now, since the extrusion may belong to the next entity by the time
        // finish_polyline() runs.
        polyline->mirrored = mirrored_plane();
    }
    void addVertex(const DL_VertexData& data) override {
        if (polyline) polyline->vertices.push_back({{data.x, data.y}, data.bulge});
    }
    void addSpline(const DL_SplineData& data) override {
        finish();
        if (left_out_entity()) return;
        spline.emplace();
        spline->degree = static_cast<int>(data.degree);
        spline->closed = (data.flags & 1) != 0;
    }
    void addControlPoint(const DL_ControlPointData& data) override {
        if (!spline) return;
        spline->control.push_back({data.x, data.y});
        spline->weights.push_back(data.w > 0 ? data.w : 1.0);
    }
    void addFitPoint(const DL_FitPointData& data) override {
        if (spline) spline->fit.push_back({data.x, data.y});
    }
    void addKnot(const DL_KnotData& data) override {
        if (spline) spline->knots.push_back(data.k);
    }
    void addInsert(const DL_InsertData& data) override {
        finish();
        if (left_out_entity()) return;
        const double sx = data.sx == 0 ? 1.0 : data.sx;
        const double sy = data.sy == 0 ? 1.0 : data.sy;
        const double c = std::cos(data.angle * kDegrees), s = std::sin(data.angle * kDegrees);
        const double mirror = mirrored_plane() ? -1.0 : 1.0;
        const int columns = std::max(1, data.cols), rows = std::max(1, data.rows);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                // Scale, then the array offset, then turn, then place; a
                // downward extrusion mirrors the whole in X.
                const double ox = column * data.colSp, oy = row * data.rowSp;
                // At 90 degrees c is 0 and s is 1, so a column spacing of 2 puts column 1 at (ipx,
                // ipy + 2): the array turns with the block. The spacing itself is not scaled by sx
                // or sy.
                Insert insert;
                insert.block = data.name;
                insert.placement.m = cv::Matx23d(mirror * c * sx, -mirror * s * sy,
                                                 mirror * (data.ipx + c * ox - s * oy), s * sx,
                                                 c * sy, data.ipy + s * ox + c * oy);
                current->inserts.push_back(insert);
            }
        }
    }
    void endEntity() override {}

    // Every piece in model space, blocks placed, in drawing units.
    std::vector<DrawingPiece> model_pieces() {
        // A polyline or spline at the end of the file has no later entity to complete it.
        finish();
        std::vector<DrawingPiece> out;
        expand(model, Placement{}, 0, out);
        return out;
    }

    double unit_inches() const {
        // Inches per drawing unit. Codes without a case give 1; read_reference() refuses the ones
        // it does not know before scaling the pieces.
        switch (insunits.value_or(0)) {
            case 2:
                return 12.0;
            case 4:
                return 1.0 / 25.4;
            case 5:
                return 1.0 / 2.54;
            case 6:
                return 1000.0 / 25.4;
            default:
                return 1.0;
        }
    }

  private:
    struct Polyline {
        std::vector<std::pair<cv::Point2d, double>> vertices;
        bool closed = false;
        bool mirrored = false;
    };
    struct Spline {
        int degree = 3;
        bool closed = false;
        std::vector<cv::Point2d> control;
        std::vector<double> weights;
        std::vector<double> knots;
        std::vector<cv::Point2d> fit;
    };

    Block* current = &model;
    std::optional<Polyline> polyline;
    std::optional<Spline> spline;
    std::vector<std::string> centre_layers;

    bool mirrored_plane() {
        const DL_Extrusion* extrusion = getExtrusion();
        return extrusion != nullptr && extrusion->getDirection()[2] < 0;
    }
    // Counts as well as tests, so call it exactly once per entity.
    bool left_out_entity() {
        const bool centre = centre_line_type(attributes.getLinetype()) ||
                            std::find(centre_layers.begin(), centre_layers.end(),
                                      upper(attributes.getLayer())) != centre_layers.end();
        if (centre) ++left_out;
        return centre;
    }
    // Arcs and circles lie in their object plane, which a downward extrusion
    // mirrors in X.
    void add_in_plane(DrawingPiece piece) {
        if (mirrored_plane()) {
            Placement mirror;
            mirror.m = cv::Matx23d(-1, 0, 0, 0, 1, 0);
            place_piece(piece, mirror, current->pieces);
            return;
        }
        current->pieces.push_back(piece);
    }
    void add_points(const std::vector<cv::Point2d>& points) {
        const int curve = next_curve();
        for (std::size_t i = 1; i < points.size(); ++i) {
            current->pieces.push_back(DrawingPiece::line(points[i - 1], points[i]));
            current->pieces.back().curve = curve;
        }
    }
    void finish() {
        if (polyline) finish_polyline();
        if (spline) finish_spline();
    }
    void finish_polyline() {
        Polyline done = std::move(*polyline);
        polyline.reset();
        std::vector<DrawingPiece> pieces;
        const std::size_t n = done.vertices.size();
        // A closed run of n vertices has n segments, the last returning to vertex 0 through the
        // modulo; an open one has n - 1.
        const std::size_t count = done.closed ? n : (n > 0 ? n - 1 : 0);
        for (std::size_t i = 0; i < count; ++i) {
            const cv::Point2d a = done.vertices[i].first;
            const cv::Point2d b = done.vertices[(i + 1) % n].first;
            const double bulge = done.vertices[i].second;
            // A repeated vertex gives a chord of zero, which is divided by below.
            if (a == b) continue;
            if (std::abs(bulge) < 1e-12) {
                pieces.push_back(DrawingPiece::line(a, b));
                continue;
            }
            // The bulge is the tangent of a quarter of the sweep, positive counter-clockwise. From
            // (1, 0) to (0, 1) with bulge 0.41421 the sweep is 90 degrees, the chord 1.41421, the
            // radius 1 and the offset 0.70711, leading from the middle (0.5, 0.5) to the centre
            // (0, 0). Past a half turn the cosine is negative and puts the centre across the
            // chord.
            const double sweep = 4 * std::atan(bulge);
            const double chord = std::hypot(b.x - a.x, b.y - a.y);
            const double radius = chord / (2 * std::abs(std::sin(sweep / 2)));
            // The centre lies left of the chord for a counter-clockwise arc.
            const cv::Point2d mid = 0.5 * (a + b);
            const cv::Point2d left(-(b.y - a.y) / chord, (b.x - a.x) / chord);
            const double offset = radius * std::cos(sweep / 2) * (sweep > 0 ? 1.0 : -1.0);
            const cv::Point2d centre = mid + offset * left;
            DrawingPiece arc = DrawingPiece::arc(centre, radius,
                                                 std::atan2(a.y - centre.y, a.x - centre.x), sweep);
            // The exact vertices replace ends computed from angles, so neighbouring segments meet
            // without rounding gaps.
            arc.start = a;
            arc.end = b;
            pieces.push_back(arc);
        }
        if (done.mirrored) {
            Placement mirror;
            mirror.m = cv::Matx23d(-1, 0, 0, 0, 1, 0);
            for (const DrawingPiece& piece : pieces) place_piece(piece, mirror, current->pieces);
        } else {
            current->pieces.insert(current->pieces.end(), pieces.begin(), pieces.end());
        }
    }
    void finish_spline() {
        Spline done = std::move(*spline);
        spline.reset();
        const int n = static_cast<int>(done.control.size());
        // Degree p with n control points needs n + p + 1 knots, and the curve runs from knot p to
        // knot n: a cubic with 7 points has 11 knots and runs from knots[3] to knots[7].
        const bool usable_knots =
            n > done.degree && static_cast<int>(done.knots.size()) == n + done.degree + 1;
        if (usable_knots) {
            const double from = done.knots[done.degree];
            const double to = done.knots[n];
            add_points(flatten_curve(
                [&](double t) {
                    // Keeps t just below the last knot: knot spans are half open, so the end
                    // itself belongs to none of them.
                    return spline_point(done.degree, done.control, done.weights, done.knots,
                                        std::min(t, to - 1e-12 * std::max(1.0, std::abs(to))));
                },
                from, to, kCurveChord / unit_inches()));
            return;
        }
        // Reached only when control points and knots cannot be used; if both forms are given, the
        // control points win.
        if (done.fit.size() >= 2) {
            // Fit points only: the curve through them, as straight pieces.
            ++fit_point_splines;
            add_points(done.fit);
        }
    }
    void expand(const Block& block, const Placement& at, int depth,
                std::vector<DrawingPiece>& out) {
        for (const DrawingPiece& piece : block.pieces) place_piece(piece, at, out);
        // Ends the descent for blocks that insert themselves, directly or through others; model
        // space is depth 0.
        if (depth > 16) return;
        for (const Insert& insert : block.inserts) {
            const auto found = blocks.find(insert.block);
            if (found == blocks.end()) continue;
            Placement from_base;
            // Base point to the origin, block into its parent, parent into model space. With base
            // (5, 0), scale 2 and insertion at (20, 0), the block point (6, 0) goes to (1, 0) and
            // then to (22, 0).
            from_base.m = cv::Matx23d(1, 0, -found->second.base.x, 0, 1, -found->second.base.y);
            expand(found->second, from_base.then(insert.placement).then(at), depth + 1, out);
        }
    }
};

}  // namespace

ReferenceDrawing read_reference(const std::filesystem::path& file) {
    ReferenceReader reader;
    DL_Dxf dxf;
    if (!dxf.in(file.string(), &reader)) {
        throw std::runtime_error("The drawing " + file.string() + " cannot be read as DXF");
    }
    std::vector<std::string> notes;
    LengthUnit unit = LengthUnit::inches;
    const int code = reader.insunits.value_or(0);
    if (!reader.insunits || code == 0) {
        notes.push_back("The drawing does not say its unit ($INSUNITS): read as inches");
    } else if (code == 4 || code == 5 || code == 6) {
        unit = LengthUnit::millimetres;
    } else if (code != 1 && code != 2) {
        throw std::runtime_error("The drawing's unit ($INSUNITS " + std::to_string(code) +
                                 ") is not inches, feet, millimetres, centimetres or metres");
    }
    const double scale = reader.unit_inches();
    std::vector<DrawingPiece> pieces;
    Placement to_inches;
    to_inches.m = cv::Matx23d(scale, 0, 0, 0, scale, 0);
    // Scaled before assembly, because the joining gap is in inches. The scale is equal on both
    // axes, so arcs stay arcs.
    for (const DrawingPiece& piece : reader.model_pieces()) place_piece(piece, to_inches, pieces);
    ReferenceDrawing drawing = assemble_reference(pieces, unit);
    if (reader.left_out > 0) {
        drawing.notes.push_back(std::to_string(reader.left_out) + " centre-line entities left out");
    }
    if (reader.fit_point_splines > 0) {
        drawing.notes.push_back(std::to_string(reader.fit_point_splines) +
                                " splines given by fit points only, followed through their points");
    }
    // The assumed unit goes first, as it bears on the other figures. It was gathered apart because
    // assemble_reference() returns a new drawing.
    drawing.notes.insert(drawing.notes.begin(), notes.begin(), notes.end());
    return drawing;
}

}  // namespace orvelle
