#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "inspect/part_inspection.h"
#include "inspect/reference_drawing.h"

namespace orvelle {

// One inspected part with what a report says around it.
struct InspectedPart {
    std::string photo;        // the photo's name as given
    std::string reference;    // the drawing's name as given
    std::string date;         // when it was inspected, "YYYY-MM-DD HH:MM"
    int number = 1;           // the part in the photo, reading order
    std::string calibration;  // "lens and scale calibrated", ...
    InspectionTolerances tolerances;
    PartInspection inspection;
};

// A length for every report in the drawing's unit, rounded once here so the
// JSON, the CSV, the PDF and the window give the very same figure: 5
// decimals of an inch, 4 of a millimetre.
double reported_length(double inches, LengthUnit unit);
std::string reported_text(double inches, LengthUnit unit);

const char* feature_kind_text(FeatureResult::Kind kind);

// How the drawing was laid on the part: "best", "tolerance", or "datum"
// with the datums' names ("datum: hole 1, hole 2").
std::string fit_text(const PartInspection& inspection);  // "hole", "edge", "arc", "profile"

nlohmann::ordered_json inspection_json(const InspectedPart& part, LengthUnit unit);

// The CSV's header row, and one row per feature (numbers as plain numbers).
std::string inspection_csv_header();
std::string inspection_csv_rows(const InspectedPart& part, LengthUnit unit);
// Appends the rows to `file`, with the header first when the file is new or
// empty, so that a batch gathers in one table. Throws std::runtime_error.
void append_inspection_csv(const std::filesystem::path& file, const std::string& rows);

// A PDF for the customer: per part a page with the verdict, the drawing
// with the deviations as coloured whiskers, and the feature table (more
// pages when it runs long). Throws std::runtime_error.
void write_inspection_pdf(const std::filesystem::path& file,
                          const std::vector<InspectedPart>& parts, const ReferenceDrawing& drawing);

}  // namespace orvelle
