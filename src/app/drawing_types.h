#pragma once

#include <QString>
#include <QStringList>
#include <string>

#include "export/drawing_formats.h"

namespace orvelle {

// The file types the Export command offers, in the order of the save
// chooser; a type's key is what the preferences remember.
using DrawingType = DrawingFormat;
inline constexpr const DrawingFormat (&kDrawingTypes)[kDrawingFormatCount] = kDrawingFormats;
inline constexpr int kDrawingTypeCount = kDrawingFormatCount;

// The chooser's filters: "DXF - lines (R2010) (*.dxf)" and so on.
QStringList drawing_type_filters();

// One drawing per part is written with closed outlines only; the positions
// of the types that can.
bool writes_per_part(const DrawingType& type);
QList<int> per_part_types();
// The positions of every type, in order.
QList<int> all_drawing_types();

// The type a file name asks for: a typed extension of a known type wins over
// the type picked in the chooser (".dxf" typed while SVG is picked gives the
// closed-outline DXF, the same geometry). Any other name keeps `picked`.
int drawing_type_for_name(const QString& path, int picked);

// Position of a stored key; -1 for a key that names no type.
int drawing_type_index(const std::string& key);
// The stored key of a position (the first type for one out of range).
std::string drawing_type_key(int index);

}  // namespace orvelle
