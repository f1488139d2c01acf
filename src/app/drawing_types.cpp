/*
 * Works on the export's file types by their position in one shared table, which serves as the
 * chooser's index, while stored preferences hold the type's key instead. The filters are built in
 * table order so that a filter's position is also its type's. Types are split by whether they
 * write closed outlines, and a typed extension is matched within the picked type's group first.
 */
#include "app/drawing_types.h"

#include <QFileInfo>

namespace orvelle {

QStringList drawing_type_filters() {
    QStringList filters;
    for (const DrawingType& type : kDrawingTypes)
        filters << QString("%1 (*%2)").arg(type.name, type.extension);
    return filters;
}

bool writes_per_part(const DrawingType& type) { return type.style != DrawingStyle::lines; }

QList<int> per_part_types() {
    QList<int> types;
    for (int i = 0; i < kDrawingTypeCount; ++i) {
        if (writes_per_part(kDrawingTypes[i])) types << i;
    }
    return types;
}

QList<int> all_drawing_types() {
    QList<int> types;
    for (int i = 0; i < kDrawingTypeCount; ++i) types << i;
    return types;
}

// `picked` must be a valid position, as it indexes the table unchecked.
int drawing_type_for_name(const QString& path, int picked) {
    const QString typed = "." + QFileInfo(path).suffix().toLower();
    if (typed == kDrawingTypes[picked].extension) return picked;
    const bool picked_outlines = writes_per_part(kDrawingTypes[picked]);
    int found = -1;
    for (int i = 0; i < kDrawingTypeCount; ++i) {
        if (typed != kDrawingTypes[i].extension) continue;
        if (writes_per_part(kDrawingTypes[i]) == picked_outlines) return i;
        // Remembers the first match from the other group, used only if the loop finds none in the
        // picked one.
        if (found < 0) found = i;
    }
    return found < 0 ? picked : found;
}

int drawing_type_index(const std::string& key) {
    const DrawingFormat* format = drawing_format(key);
    // The position comes from pointer distance, so the format must be an element of
    // kDrawingFormats itself, not a copy.
    return format == nullptr ? -1 : static_cast<int>(format - kDrawingFormats);
}

std::string drawing_type_key(int index) {
    return kDrawingTypes[index >= 0 && index < kDrawingTypeCount ? index : 0].key;
}

}  // namespace orvelle
