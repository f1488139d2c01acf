#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace orvelle::testing {

// A picture file's bytes, under a name whose extension tells its kind.
struct PictureBytes {
    std::string name;
    std::string bytes;
};

// `photo` (8-bit BGR) as an 8-bit grey BMP with RLE8-coded rows, ending with
// the end-of-bitmap escape.
std::string rle8_bmp(const cv::Mat& photo);

// `photo` as an uncompressed 8-bit grey TIFF whose directory comes before
// its strips of 16 rows, so a cut keeps the directory and loses strips.
std::string strip_tiff(const cv::Mat& photo);

// Whole files of `photo` in the layouts the damaged ones below come from:
// progressive JPEG, RLE8 BMP, PNG, striped TIFF.
std::vector<PictureBytes> whole_pictures(const cv::Mat& photo);

// Files of `photo` that end early, each in a way whose markers may still
// look whole: a progressive JPEG closed again after its first scan (and in
// the middle of its scans), an RLE8 BMP cut short or without its last rows,
// a PNG cut and closed with an IEND, a TIFF whose last strips are gone, a
// baseline JPEG and an uncompressed BMP cut in half.
std::vector<PictureBytes> pictures_that_end_early(const cv::Mat& photo);

}  // namespace orvelle::testing
