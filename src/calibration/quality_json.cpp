/*
 * Converts a calibration's quality figures to a JSON record and back. Writing trusts the figures
 * it is given, while reading checks types, finiteness and sign on the way in. The small readers
 * report a bad value by throwing, and quality_from_json turns each such exception into an absent
 * result, so a caller gets a whole record or nothing. Both directions use the same key names,
 * which have to be changed together.
 */
#include "calibration/quality_json.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvelle {

namespace {

using Json = nlohmann::ordered_json;

// Starting from an explicit array makes an empty list come out as [] rather than null, which
// names_from would refuse.
Json names_json(const std::vector<std::string>& names) {
    Json list = Json::array();
    for (const std::string& name : names) list.push_back(name);
    return list;
}

// The check is needed because the JSON library lets a loop run over values that are no arrays:
// null acts as an empty list and a lone number or string as one item. The reference returned
// points into the caller's value, which must outlive it.
const Json& list_from(const Json& value) {
    if (!value.is_array()) throw std::domain_error("not a list");
    return value;
}

std::vector<std::string> names_from(const Json& value) {
    std::vector<std::string> names;
    for (const Json& item : list_from(value)) names.push_back(item.get<std::string>());
    return names;
}

// A percentage or distance: a finite number that is not negative.
double measure_from(const Json& value) {
    // get throws by itself when the value is not a number; the test below adds NaN, infinities and
    // negatives. Zero is allowed.
    const double number = value.get<double>();
    if (!std::isfinite(number) || number < 0.0) throw std::domain_error("bad measure");
    return number;
}

}  // namespace

Json quality_to_json(const CalibrationQuality& quality) {
    // Names and errors are paired by index, so view_names needs at least as many entries as
    // view_errors.
    Json views = Json::array();
    for (std::size_t i = 0; i < quality.view_errors.size(); ++i)
        views.push_back(Json{{"name", quality.view_names[i]}, {"error", quality.view_errors[i]}});
    // Keyed by the quadrant's name instead of its number, so a stored record does not depend on
    // the enum's values.
    Json quadrants = Json::object();
    for (const Quadrant quadrant : kQuadrants) {
        quadrants[quadrant_name(quadrant)] =
            quality.quadrant_coverage[static_cast<std::size_t>(quadrant)];
    }
    Json record;
    record["image_size"] = Json::array({quality.image_size.width, quality.image_size.height});
    record["photographs"] = quality.photographs;
    record["no_board"] = names_json(quality.no_board);
    record["not_wholly_in_view"] = names_json(quality.not_wholly_in_view);
    record["unreadable"] = names_json(quality.unreadable);
    record["other_size"] = names_json(quality.other_size);
    record["views"] = views;
    record["rms"] = quality.rms;
    record["coverage"] = quality.coverage;
    record["quadrant_coverage"] = quadrants;
    record["bootstrap_draws"] = quality.bootstrap_draws;
    // This key is written even without an estimate, as null, since the reader requires it. The
    // upper figure below is simply left out when absent.
    record["remaining_error"] =
        quality.remaining_error ? Json(*quality.remaining_error) : Json(nullptr);
    if (quality.remaining_error_high)
        record["remaining_error_high"] = *quality.remaining_error_high;
    record["held_terms"] = names_json(quality.held_terms);
    return record;
}

std::optional<CalibrationQuality> quality_from_json(const Json& value) {
    try {
        CalibrationQuality quality;
        const Json& size = list_from(value.at("image_size"));
        // Checked explicitly because a longer list would otherwise pass with its extra items
        // ignored.
        if (size.size() != 2) return std::nullopt;
        quality.image_size = cv::Size(size.at(0).get<int>(), size.at(1).get<int>());
        quality.photographs = value.at("photographs").get<int>();
        quality.no_board = names_from(value.at("no_board"));
        // Records from before partly visible boards were told apart have none.
        if (const auto partly = value.find("not_wholly_in_view"); partly != value.end())
            quality.not_wholly_in_view = names_from(*partly);
        quality.unreadable = names_from(value.at("unreadable"));
        // Records from before sizes were checked name none.
        if (const auto other = value.find("other_size"); other != value.end())
            quality.other_size = names_from(*other);
        // Both lists grow together, which keeps a view's name and error at the same index for code
        // that looks up one by the other.
        for (const Json& view : list_from(value.at("views"))) {
            quality.view_names.push_back(view.at("name").get<std::string>());
            quality.view_errors.push_back(measure_from(view.at("error")));
        }
        quality.rms = measure_from(value.at("rms"));
        quality.coverage = measure_from(value.at("coverage"));
        for (const Quadrant quadrant : kQuadrants) {
            // Each quadrant must be present; a missing one makes at() throw and the whole record
            // is refused.
            quality.quadrant_coverage[static_cast<std::size_t>(quadrant)] =
                measure_from(value.at("quadrant_coverage").at(quadrant_name(quadrant)));
        }
        quality.bootstrap_draws = value.at("bootstrap_draws").get<int>();
        // A missing key refuses the record, while null is a valid way of saying there is no
        // estimate.
        const Json& remaining = value.at("remaining_error");
        if (!remaining.is_null()) quality.remaining_error = measure_from(remaining);
        if (const auto high = value.find("remaining_error_high");
            high != value.end() && !high->is_null())
            quality.remaining_error_high = measure_from(*high);
        // Records from before held terms were named name none.
        if (const auto held = value.find("held_terms"); held != value.end())
            quality.held_terms = names_from(*held);
        // Figures can be well formed and still contradict each other: 12 views used out of 10
        // photographs is refused.
        if (quality.photographs < quality.views_used() || quality.bootstrap_draws < 0)
            return std::nullopt;
        return quality;
    } catch (const std::exception&) {
        // Wrong types, missing keys and out-of-range numbers all end here.
        return std::nullopt;
    }
}

}  // namespace orvelle
