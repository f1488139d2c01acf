#pragma once

namespace orvelle {

class ImageProcessor;

// Writes contours as an inch-based DXF drawing, converting with the scale in
// force in the shared processor at the moment of writing.
class DXFExporter {
public:
    explicit DXFExporter(ImageProcessor& processor) : processor_(processor) {}

private:
    ImageProcessor& processor_;
};

}  // namespace orvelle
