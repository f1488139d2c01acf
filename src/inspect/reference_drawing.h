#pragma once

#include <filesystem>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "inspect/drawing_piece.h"
#include "support/length_unit.h"

namespace orvelle {

// One closed outline of the drawing: its pieces end to end, run so that the
// part's material lies on their left (the outline counter-clockwise, an
// opening clockwise).
struct ReferenceLoop {
    std::vector<DrawingPiece> pieces;
    std::vector<cv::Point2d> polygon;  // the pieces finely flattened
    double area = 0;                   // square inches
    bool circle() const { return pieces.size() == 1 && pieces.front().full_circle(); }
};

// The part a drawing describes, in inches (Y up), and the unit its figures
// are reported in.
struct ReferenceDrawing {
    LengthUnit unit = LengthUnit::inches;
    std::vector<ReferenceLoop> loops;  // the outline first, then the openings inside it
    std::vector<std::string> notes;    // what was assumed or left out, for the report
};

// Pieces whose ends lie closer than this (inches) are joined.
inline constexpr double kChainGap = 0.001;

// Joins pieces (inches) end to end into closed loops within `gap`, keeps the
// largest loop and the loops inside it, and notes every piece that could not
// be closed and every loop left out. Throws std::runtime_error when no
// closed outline results.
ReferenceDrawing assemble_reference(const std::vector<DrawingPiece>& pieces, LengthUnit unit,
                                    double gap = kChainGap);

// Reads a DXF drawing (R12 to current) with dxflib: lines, arcs, circles,
// polylines with bulges, splines and ellipses (flattened finely), and block
// inserts; dimensions, texts, hatches and centre lines are left out. The
// unit comes from $INSUNITS (inches, with a note, when it is missing).
// Throws std::runtime_error naming the reason when the file cannot be used.
ReferenceDrawing read_reference(const std::filesystem::path& file);

}  // namespace orvelle
