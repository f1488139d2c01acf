#pragma once

#include <optional>
#include <string>
#include <vector>

#include "export/dxf_document.h"
#include "support/length_unit.h"

namespace orvelle::dxf {

// The header variables of every drawing the program writes: inches,
// decimal units, imperial measurement, unit dimension scales; in
// millimetres units 4 and metric measurement.
void set_drawing_units(DxfDocument& doc, LengthUnit unit);

// "Scale: 100.00 px/inch", "Scale: X=.., Y=.. px/inch" or "Scale: Not set".
std::string scale_text(const std::optional<double>& x, const std::optional<double>& y);

// The description texts on layer METADATA (made if missing), left of and
// below the drawing, one under the other; placed and sized in `unit` so that
// they keep their size beside the part.
void add_metadata_texts(DxfDocument& doc, const std::vector<std::string>& texts,
                        LengthUnit unit = LengthUnit::inches);
// The same texts as entities on METADATA, for a drawing of another format.
std::vector<Text> metadata_texts(const std::vector<std::string>& texts, LengthUnit unit);

// Fits the "*Active" view to model space; a failure keeps the template view.
void fit_active_view(DxfDocument& doc);

}  // namespace orvelle::dxf
