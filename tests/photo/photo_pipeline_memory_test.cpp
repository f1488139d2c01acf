// How much picture memory a trace holds at once, counted by an allocator
// that sees every picture the program and the library make.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "../processing/board_photo.h"
#include "calibration/calibration.h"
#include "fakes/temp_home.h"
#include "photo/photo_pipeline.h"
#include "processing/dimensions_report.h"
#include "support/picture_file.h"

namespace orvelle::testing {
namespace {

// Picture memory from the heap, as the library's own allocator takes it,
// counting the bytes held and the most held at once.
class CountingAllocator : public cv::MatAllocator {
  public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* given, size_t* step,
                           cv::AccessFlag, cv::UMatUsageFlags) const override {
        size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; --i) {
            if (step) {
                if (given && step[i] != cv::Mat::AUTO_STEP) {
                    total = step[i];
                } else {
                    step[i] = total;
                }
            }
            total *= static_cast<size_t>(sizes[i]);
        }
        auto* data =
            given ? static_cast<uchar*>(given) : static_cast<uchar*>(cv::fastMalloc(total));
        auto* u = new cv::UMatData(this);
        u->data = u->origdata = data;
        u->size = total;
        if (given) {
            u->flags |= cv::UMatData::USER_ALLOCATED;
        } else {
            const size_t now = held += total;
            size_t most = peak.load();
            while (now > most && !peak.compare_exchange_weak(most, now)) {
            }
        }
        return u;
    }
    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override {
        return u != nullptr;
    }
    void deallocate(cv::UMatData* u) const override {
        if (u == nullptr) return;
        if (!(u->flags & cv::UMatData::USER_ALLOCATED)) {
            held -= u->size;
            cv::fastFree(u->origdata);
        }
        delete u;
    }
    void restart_peak() const { peak = held.load(); }

    mutable std::atomic<size_t> held{0};
    mutable std::atomic<size_t> peak{0};
};

// Installs the counter while it lives. The allocator itself outlives every
// picture it made.
class CountedPictures {
  public:
    CountedPictures() : before_(cv::Mat::getDefaultAllocator()) {
        cv::Mat::setDefaultAllocator(&counter());
        counter().restart_peak();
    }
    ~CountedPictures() { cv::Mat::setDefaultAllocator(before_); }
    size_t peak() const { return counter().peak; }
    size_t held() const { return counter().held; }

    static CountingAllocator& counter() {
        static CountingAllocator allocator;
        return allocator;
    }

  private:
    cv::MatAllocator* before_;
};

// A 12-megapixel photo of the plate through a barrel lens (drawn straight:
// only the memory is looked at here, and the figures of the two paths).
struct LargePhoto {
    TempDir dir;
    cv::Size size{4000, 3000};
    std::filesystem::path file = dir.path() / "large.png";
    CameraCalibration lens{dir.path()};
    Corrections corrections;

    LargePhoto() {
        Placement placement;
        placement.origin_px = {1100.4, 2100.7};
        placement.tilt_degrees = 2.0;
        placement.x_pixels_per_inch = placement.y_pixels_per_inch = 450;
        EXPECT_TRUE(cv::imwrite(file.string(),
                                board_photo(size, DrawnPlate::in_pixels(placement), 1.0, 2.0)));
        const double f = 0.8 * size.width;
        lens.camera_matrix = (cv::Mat_<double>(3, 3) << f, 0, 2000, 0, f, 1500, 0, 0, 1);
        lens.dist_coeffs = (cv::Mat_<double>(1, 5) << -0.12, 0.03, 0, 0, 0);
        lens.framing = LensFraming::camera_density;
        const cv::Size undistorted = lens.undistorted_geometry(size).crop.size();
        const float w = static_cast<float>(undistorted.width);
        const float h = static_cast<float>(undistorted.height);
        const std::vector<cv::Point2f> board = {{0.1f * w, 0.08f * h},
                                                {0.92f * w, 0.1f * h},
                                                {0.9f * w, 0.9f * h},
                                                {0.08f * w, 0.92f * h}};
        const std::vector<cv::Point2f> rectangle = {{0, 0}, {3600, 0}, {3600, 2600}, {0, 2600}};
        corrections.adjustment = {5, 1.05};
        corrections.lens = &lens;
        corrections.perspective =
            PerspectiveWarp{cv::getPerspectiveTransform(board, rectangle), cv::Size(3600, 2600)};
    }
};

std::string figures(const TracedPicture& traced) {
    return traced.dimensions ? dimensions_to_json(*traced.dimensions).dump() : traced.unmeasured;
}

// From reading the photo to its measured contours, a trace that gives each
// picture up to the next step holds well under three times the decoded
// photo in pictures at any time, and measures what the window's path (which
// keeps every picture) measures.
TEST(PhotoPipelineMemory, ATraceHoldsLessThanThreePhotosAtOnce) {
    const LargePhoto photo;
    ImageProcessor processor;
    processor.set_scale(450.0);
    std::string given_figures;
    size_t decoded = 0;
    size_t peak = 0;
    {
        const CountedPictures counted;
        cv::Mat picture = read_picture(photo.file);
        ASSERT_EQ(picture.size(), photo.size);
        decoded = picture.total() * picture.elemSize();
        picture = capture_photo(std::move(picture), photo.corrections);
        const TracedPicture traced = trace_picture(processor, std::move(picture), 1.0, 1.0);
        ASSERT_FALSE(traced.found.contours.empty());
        given_figures = figures(traced);
        peak = counted.peak();
    }
    // Three photos' worth is the promise; two and a half leaves no room for
    // holding the photo through the warp, or for the lens maps of the frame.
    EXPECT_LT(peak, 5 * decoded / 2)
        << "peak " << peak / 1e6 << " MB for a photo of " << decoded / 1e6 << " MB";

    const cv::Mat kept_photo = read_picture(photo.file);
    const cv::Mat kept_capture = capture_photo(kept_photo, photo.corrections);
    const TracedPicture kept = trace_picture(processor, kept_capture, 1.0, 1.0);
    EXPECT_EQ(figures(kept), given_figures);
    ASSERT_TRUE(kept.dimensions.has_value());
    ASSERT_EQ(kept.dimensions->parts.size(), 1u);
    EXPECT_EQ(kept.dimensions->parts[0].holes.size(), 2u);
}

}  // namespace
}  // namespace orvelle::testing
