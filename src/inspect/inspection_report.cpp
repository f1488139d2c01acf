/*
 * Turns inspection results, held in inches, into JSON and table rows in the unit asked for.
 * Lengths pass through reported_length, directly or by way of reported_text, so a value reads the
 * same in both forms. The JSON describes one part with its features nested inside, while the table
 * has one row per feature and repeats the part's data in each. The header and the rows are built
 * separately and must keep the same columns in the same order; the append function puts the header
 * in front only when the file is new or empty.
 */
#include "inspect/inspection_report.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/number_format.h"

namespace orvelle {

namespace {

// Holes and arcs have a measured size; an edge's is its offset.
bool sized(const FeatureResult& f) {
    return f.kind == FeatureResult::Kind::hole || f.kind == FeatureResult::Kind::arc;
}

// Used both for rounding and for printing, so the text never shows more or fewer digits than were
// rounded to.
int decimals(LengthUnit unit) { return unit == LengthUnit::inches ? 5 : 4; }

nlohmann::ordered_json point_json(cv::Point2d p, LengthUnit unit) {
    return {{"x", reported_length(p.x, unit)}, {"y", reported_length(p.y, unit)}};
}

// A text cell quoted as spreadsheets read it.
std::string csv_text(const std::string& text) {
    // Text without a comma, quote or newline goes out unchanged. Otherwise it is wrapped in quotes
    // and inner quotes are doubled, so that 5" plate, left becomes "5"" plate, left".
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

// Rounds after the conversion, so the digits are those of the reported unit: 0.123456 inches
// becomes 0.12346.
double reported_length(double inches, LengthUnit unit) {
    const double scale = std::pow(10.0, decimals(unit));
    const double value = std::round(to_unit(inches, unit) * scale) / scale;
    // A value of -0.000001 inches rounds to minus zero, which compares equal to 0 and is replaced
    // by a plain zero.
    return value == 0 ? 0.0 : value;  // no "-0"
}

// Rounds through reported_length before formatting, so tiny negative values print without a sign
// and the text agrees with the JSON number.
std::string reported_text(double inches, LengthUnit unit) {
    return format_fixed(reported_length(inches, unit), decimals(unit));
}

// These words go into both the JSON and the table, so changing one changes the output for whatever
// reads them.
const char* feature_kind_text(FeatureResult::Kind kind) {
    switch (kind) {
        case FeatureResult::Kind::hole:
            return "hole";
        case FeatureResult::Kind::edge:
            return "edge";
        case FeatureResult::Kind::arc:
            return "arc";
        case FeatureResult::Kind::curve:
            return "curve";
        case FeatureResult::Kind::profile:
            return "profile";
    }
    return "profile";
}

// Datums take precedence over the fit kind. With datums A and B the text is "datum: A, B".
std::string fit_text(const PartInspection& inspection) {
    if (!inspection.datums.empty()) {
        std::string text = "datum: ";
        for (std::size_t i = 0; i < inspection.datums.size(); ++i)
            text += (i > 0 ? ", " : "") + inspection.datums[i];
        return text;
    }
    return inspection.fit == FitKind::best ? "best" : "tolerance";
}

// ordered_json keeps keys in the order they are first set, so the order of the assignments is the
// order in the output.
nlohmann::ordered_json inspection_json(const InspectedPart& part, LengthUnit unit) {
    const PartInspection& in = part.inspection;
    nlohmann::ordered_json features = nlohmann::ordered_json::array();
    for (const FeatureResult& f : in.features) {
        nlohmann::ordered_json j;
        j["name"] = f.name;
        j["kind"] = feature_kind_text(f.kind);
        j["verdict"] = verdict_text(f.verdict);
        j["deviation"] = reported_length(f.deviation, unit);
        j["tolerance"] = reported_length(f.tolerance, unit);
        j["offset"] = reported_length(f.offset, unit);
        // The same size fields are written as diameters for a hole and as radii for an arc. Only
        // holes get a measured centre and a position deviation; a profile gets just the keys
        // common to all kinds.
        if (f.kind == FeatureResult::Kind::hole) {
            j["nominal_diameter"] = reported_length(f.nominal_size, unit);
            j["diameter"] = reported_length(f.measured_size, unit);
            j["diameter_deviation"] = reported_length(f.size_deviation, unit);
            j["nominal_centre"] = point_json(f.nominal_centre, unit);
            j["centre"] = point_json(f.measured_centre, unit);
            j["position_deviation"] = reported_length(f.position_deviation, unit);
        } else if (f.kind == FeatureResult::Kind::arc) {
            j["nominal_radius"] = reported_length(f.nominal_size, unit);
            j["radius"] = reported_length(f.measured_size, unit);
            j["radius_deviation"] = reported_length(f.size_deviation, unit);
            j["nominal_centre"] = point_json(f.nominal_centre, unit);
        } else if (f.kind == FeatureResult::Kind::edge || f.kind == FeatureResult::Kind::curve) {
            j["nominal_start"] = point_json(f.nominal_start, unit);
            j["nominal_end"] = point_json(f.nominal_end, unit);
            j["nominal_length"] = reported_length(f.nominal_size, unit);
        }
        j["worst_at"] = point_json(f.worst_at, unit);
        j["points"] = f.points;
        features.push_back(j);
    }
    nlohmann::ordered_json j;
    j["photo"] = part.photo;
    j["reference"] = part.reference;
    j["date"] = part.date;
    j["part"] = part.number;
    j["verdict"] = in.verdict_name();
    j["matches"] = in.matches;
    // The key exists only for a part that does not match, so a reader should test "matches" before
    // looking for it.
    if (!in.matches) j["mismatch"] = in.mismatch;
    j["unit"] = unit_key(unit);
    // Unlike fit_text this gives only the word "datum"; the names follow as a list of their own.
    j["fit"] = in.datums.empty() ? (in.fit == FitKind::best ? "best" : "tolerance") : "datum";
    j["datums"] = in.datums;
    j["face_down"] = in.pose.mirrored;
    // Converted to degrees and rounded to four decimals: 0.5 radians becomes 28.6479.
    j["angle_degrees"] = std::round(in.pose.angle * 180 / CV_PI * 1e4) / 1e4;
    j["tolerance"] = reported_length(part.tolerances.general, unit);
    j["hole_tolerance"] = reported_length(part.tolerances.hole, unit);
    j["uncertainty"] = reported_length(in.uncertainty, unit);
    j["edge_scatter"] = reported_length(in.edge_scatter, unit);
    if (in.lens_error) {
        j["lens_error"] = reported_length(*in.lens_error, unit);
    } else {
        // Null says that the lens error is not known, which a zero would hide.
        j["lens_error"] = nullptr;
    }
    j["calibration"] = part.calibration;
    j["largest_out"] = reported_length(in.largest_out, unit);
    j["largest_out_at"] = point_json(in.out_at, unit);
    j["largest_in"] = reported_length(in.largest_in, unit);
    j["largest_in_at"] = point_json(in.in_at, unit);
    j["features"] = features;
    return j;
}

// Has 21 names, one for each value that inspection_csv_rows writes. A column has to be added at
// the same place in both.
std::string inspection_csv_header() {
    return "date,photo,reference,part,part_verdict,feature,kind,verdict,deviation,tolerance,"
           "nominal,measured,size_deviation,position_deviation,offset,nominal_x,nominal_y,"
           "worst_x,worst_y,uncertainty,unit\n";
}

// Cells that do not apply to a kind stay empty but keep their commas, so the columns stay aligned.
// A part without features gives an empty string.
std::string inspection_csv_rows(const InspectedPart& part, LengthUnit unit) {
    const PartInspection& in = part.inspection;
    std::ostringstream rows;
    for (const FeatureResult& f : in.features) {
        // Formats every length in the row with the same unit and number of decimals.
        const auto n = [unit](double inches) { return reported_text(inches, unit); };
        rows << csv_text(part.date) << ',' << csv_text(part.photo) << ','
             << csv_text(part.reference) << ',' << part.number << ',' << csv_text(in.verdict_name())
             << ',' << csv_text(f.name) << ',' << feature_kind_text(f.kind) << ','
             << verdict_text(f.verdict) << ',' << n(f.deviation) << ',' << n(f.tolerance) << ','
             << (f.kind == FeatureResult::Kind::profile ? "" : n(f.nominal_size)) << ','
             << (sized(f) ? n(f.measured_size) : "") << ',' << n(f.size_deviation) << ','
             << n(f.position_deviation) << ',' << n(f.offset) << ',' << n(f.nominal_centre.x) << ','
             << n(f.nominal_centre.y) << ',' << n(f.worst_at.x) << ',' << n(f.worst_at.y) << ','
             << n(in.uncertainty) << ',' << unit_key(unit) << '\n';
    }
    return rows.str();
}

void append_inspection_csv(const std::filesystem::path& file, const std::string& rows) {
    // Passing an error code keeps the file queries from throwing. If the existence check fails,
    // the file counts as new, and the open below decides whether it can be written.
    std::error_code error;
    const bool fresh =
        !std::filesystem::exists(file, error) || std::filesystem::file_size(file, error) == 0;
    // Append mode keeps the rows already there. Binary mode keeps line ends as plain newlines on
    // Windows too.
    std::ofstream out(file, std::ios::app | std::ios::binary);
    if (!out) throw std::runtime_error("The table " + file.string() + " cannot be written");
    if (fresh) out << inspection_csv_header();
    out << rows;
    // Pushes the buffered text out before the last check, so a full disk is reported here and not
    // lost when the stream closes.
    out.flush();
    if (!out) throw std::runtime_error("The table " + file.string() + " could not be written");
}

}  // namespace orvelle
