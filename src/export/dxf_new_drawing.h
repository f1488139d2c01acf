#pragma once

namespace orvelle::dxf {

class DxfDocument;

// Creates every table entry, block and object a new R2010 drawing needs
// (layer 0, standard line types, text and dimension style, model and paper
// space with their layouts, the root dictionary) and stamps the header with
// the creation time and fresh GUIDs.
void build_new_drawing(DxfDocument& doc);

}  // namespace orvelle::dxf
