#include "app/drawing_types.h"

namespace orvelle {

QStringList drawing_type_filters() {
    QStringList filters;
    for (const DrawingType& type : kDrawingTypes)
        filters << QString("%1 (*%2)").arg(type.name, type.extension);
    return filters;
}

int drawing_type_index(const std::string& key) {
    for (int i = 0; i < kDrawingTypeCount; ++i) {
        if (key == kDrawingTypes[i].key) return i;
    }
    return -1;
}

std::string drawing_type_key(int index) {
    return kDrawingTypes[index >= 0 && index < kDrawingTypeCount ? index : 0].key;
}

}  // namespace orvelle
