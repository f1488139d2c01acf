// Timings of the program's heavy paths on frames made in code, each beside
// the floor it cannot beat and, for tracing, beside potrace. Run through
// scripts/bench; arguments go to Google Benchmark (e.g. --benchmark_filter).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/camera_view.h"
#include "bench_frames.h"
#include "calibration/board_search.h"
#include "calibration/calibration.h"
#include "calibration/spatial_calibration.h"
#include "corrections/build_corrections.h"
#include "corrections/correction_chain.h"
#include "export/drawing_export.h"
#include "export/outline_dxf.h"
#include "headless_app.h"
#include "processing/part_extraction.h"
#include "processing/part_outlines.h"
#include "processing/reference_rectangle.h"
#include "processing/subpixel_contour.h"
#include "processing/thickness_correction.h"
#include "settings/settings_record.h"
#include "support/png_file.h"

namespace fs = std::filesystem;
using namespace orvelle;
using namespace orvelle::bench;

namespace {

// Registers a set of timed functions with Google Benchmark, runs them, then prints a closing table
// that divides each median by that of a named floor and peer. The bodies take their frames and a
// headless application from a per-size Stage, so what one body sets on the application or leaves
// in the stage's folder is still there for the next body of that size. Names tie the parts
// together: add() files a Row under the registered name, TableReporter collects medians under it,
// and main looks them up. The front size must stay the larger frame and the back the smaller,
// since several bodies pick by position.
const std::vector<cv::Size> kSizes = {{4608, 3456}, {1920, 1080}};

// Gives the suffix that tells the sizes apart in benchmark names, e.g. "1920x1080"; floor and peer
// references are built with it too, so it must come out the same wherever it is used.
std::string size_name(cv::Size size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Frames and the application are made once per size, on first use.
struct Stage {
    // Members are built in declaration order, so `shown` exists, still empty, when `app` is given
    // its address; the frame is filled in afterwards. Keeping `shown` above `app` also means it is
    // destroyed after the application that was handed it.
    explicit Stage(cv::Size size) : frames(size), app(&shown) {
        shown = frames.part;
        folder = app.home() / "bench";
        fs::create_directories(folder);
    }
    BenchFrames frames;
    cv::Mat shown;  // what the camera delivers
    HeadlessApp app;
    fs::path folder;
};

// Emptied before the toolkit ends: the application's windows must go first.
std::map<int, std::unique_ptr<Stage>>& stages() {
    // Held by pointer so a Stage keeps its address for life: `app` was given the address of its
    // `shown`, and processing_result uses the Stage's address as a key.
    static std::map<int, std::unique_ptr<Stage>> made;
    return made;
}

// Builds the stage on the first request and returns the same one afterwards. The key is the width
// alone, so two entries of kSizes with equal widths would share the frames of whichever came
// first.
Stage& stage(cv::Size size) {
    auto& slot = stages()[size.width];
    if (!slot) slot = std::make_unique<Stage>(size);
    return *slot;
}

// Shared body of the live benchmarks: puts the application into a known view state, then times
// update_frame() alone, once per iteration. Mode and zoom are put back at the end because the
// application is shared with later benchmarks; brightness, contrast and view mode keep the values
// set here.
void run_ticks(benchmark::State& state, Stage& s, const cv::Mat& frame, bool calibration_mode,
               double zoom) {
    CameraApp& app = s.app.app();
    s.shown = frame;
    app.view_mode.set(kLiveCamera);
    app.calibration_mode = calibration_mode;
    app.zoom_level = zoom;
    app.pan_x = app.pan_y = 0.0;
    // The same adjustment, 10 and 1.2, is applied to the frame in board_search_time, so the search
    // there sees a picture adjusted like the one of these ticks.
    app.settings().brightness = 10;
    app.settings().contrast = 1.2;
    for (auto _ : state) {
        // Each read hands over a new buffer, as a real camera's does: the
        // board search may keep it without a copy.
        state.PauseTiming();
        s.app.hand_over(frame.clone());
        state.ResumeTiming();
        app.update_frame();
    }
    // A search still running would slow the next timing down.
    app.live_search.reset();
    app.live_sighting.reset();
    app.calibration_mode = false;
    app.zoom_level = 1.0;
}

enum class BoardInView { none, half, whole };

// Returns a reference into the stage's own frames, valid as long as the stage. Without a board the
// part frame is used, which is also what the scan-mode ticks see, so the two can be compared
// directly.
const cv::Mat& calibration_frame(Stage& s, BoardInView board) {
    switch (board) {
        case BoardInView::half:
            return s.frames.partial_board;
        case BoardInView::whole:
            return s.frames.board;
        case BoardInView::none:
            break;
    }
    return s.frames.part;
}

// --- floors ---

void frame_copy(benchmark::State& state, cv::Size size) {
    const cv::Mat& frame = stage(size).frames.part;
    // Allocated once, outside the loop, with the frame's size and type, so copyTo reuses the
    // buffer and the loop measures moving the pixels and not allocation.
    cv::Mat copy(frame.size(), frame.type());
    for (auto _ : state) {
        frame.copyTo(copy);
        benchmark::DoNotOptimize(copy.data);
    }
}

// Each iteration decodes and encodes once in memory, so the floor holds no disk time. The first
// encoding, which only supplies the input, is made before the timing starts.
void png_codec(benchmark::State& state, cv::Size size) {
    const cv::Mat& frame = stage(size).frames.part;
    std::vector<uchar> encoded;
    cv::imencode(".png", frame, encoded);
    for (auto _ : state) {
        cv::Mat decoded = cv::imdecode(encoded, cv::IMREAD_COLOR);
        std::vector<uchar> again;
        cv::imencode(".png", decoded, again);
        benchmark::DoNotOptimize(again.data());
    }
}

// --- the program's paths ---

void live_scan(benchmark::State& state, cv::Size size, double zoom) {
    Stage& s = stage(size);
    run_ticks(state, s, s.frames.part, false, zoom);
}

// The tick alone: the board search runs beside it on its own thread.
void live_calibration(benchmark::State& state, cv::Size size, BoardInView board, double zoom) {
    Stage& s = stage(size);
    run_ticks(state, s, calibration_frame(s, board), true, zoom);
}

// One search of the search thread: how long the corners lag behind the view.
void board_search_time(benchmark::State& state, cv::Size size, BoardInView board) {
    Stage& s = stage(size);
    // Adjusted once before the loop, so the timing covers the search alone.
    const cv::Mat adjusted = adjust_brightness_contrast(calibration_frame(s, board), {10, 1.2});
    std::vector<cv::Size> sizes;
    for (const PatternEntry& entry : s.app.app().workspace().lens->available_patterns)
        sizes.push_back(entry.size);
    for (auto _ : state) {
        const auto match = search_board(adjusted, sizes);
        // Only a fully visible board has to be found. For the half board and the bare part a
        // search without a match is a valid result, and its time is still reported.
        if (board == BoardInView::whole && !match) state.SkipWithError("board not found");
        benchmark::DoNotOptimize(match);
    }
}

// Every correction in force: an adjustment, the lens, spatial tables of the
// undistorted size, a perspective warp to a 14 x 10 inch rectangle, then the
// PNG file.
void capture_chain(benchmark::State& state, cv::Size size) {
    Stage& s = stage(size);
    CameraCalibration lens(s.folder);
    lens.camera_matrix = cv::Mat(s.frames.lens.matrix);
    lens.dist_coeffs = cv::Mat(s.frames.lens.distortion);
    // One undistortion is run just to learn the size it yields, because the spatial tables below
    // must match the picture they are applied to.
    const cv::Size undistorted = lens.undistort_image(s.frames.part).size();
    cv::Mat map_x(undistorted, CV_32F), map_y(undistorted, CV_32F);
    for (int y = 0; y < undistorted.height; ++y) {
        for (int x = 0; x < undistorted.width; ++x) {
            // A constant shift with fractions on both axes: the entry for (10, 20) is (10.3,
            // 19.8), so the tables never point at whole pixels.
            map_x.at<float>(y, x) = x + 0.3f;
            map_y.at<float>(y, x) = y - 0.2f;
        }
    }
    SpatialCalibration spatial(s.folder);
    spatial.map_x = map_x;
    spatial.map_y = map_y;
    // Set by hand because the tables are filled in directly here and no calibration run has
    // produced them.
    spatial.is_calibrated_flag = true;
    const double w = undistorted.width, h = undistorted.height;
    // Four slightly uneven corners, so the warp is a true perspective and not a plain scaling. The
    // last argument keeps the scale close to the picture's: with w = 1400 it is 0.9 * 1400 / 14 =
    // 90 pixels per inch, and 14 inches then span 1260 pixels, the 0.9 of the width that the
    // corners enclose.
    const PerspectiveCorrection warp = perspective_from_corners(
        {{0.05 * w, 0.06 * h}, {0.95 * w, 0.05 * h}, {0.94 * w, 0.95 * h}, {0.06 * w, 0.94 * h}},
        14.0, 10.0, 0.9 * w / 14.0);
    SettingsRecord record = settings_defaults();
    record.brightness = 10;
    record.contrast = 1.2;
    record.perspective_matrix = warp.matrix;
    record.perspective_size = warp.size;
    const Corrections corrections = build_corrections(&lens, &spatial, record);
    const fs::path path = s.folder / "capture.png";
    // The correction and the file write are both inside the timing; the corrections themselves
    // were built once above. Each iteration overwrites the same file.
    for (auto _ : state) write_png(path, correct_capture(s.frames.part, corrections));
}

// Written on first need and then reused by the benchmarks that read the part from disk, so the
// write must stay outside their timed loops.
fs::path part_file(Stage& s) {
    const fs::path path = s.folder / "part.png";
    if (!fs::exists(path)) write_png(path, s.frames.part);
    return path;
}

// The whole command: read, threshold, closing, contours, edges between
// pixels (unless `edges` is "pixel"), result picture, PNG file and the view
// update.
void processing_run(benchmark::State& state, cv::Size size, const char* edges) {
    Stage& s = stage(size);
    CameraApp& app = s.app.app();
    app.workspace().picture = part_file(s).string();
    app.workspace().processor->threshold_method = "otsu";
    app.workspace().processor->edge_precision = edges;
    for (auto _ : state) {
        app.process_image();
        state.PauseTiming();
        // Each run writes a new result picture; keep the disk from filling.
        if (app.processed_image) fs::remove(*app.processed_image);
        state.ResumeTiming();
    }
    // Checked once after the loop, so a run that finds nothing is reported as an error and not as
    // a fast result.
    if (!app.workspace().contours) state.SkipWithError("no contours found");
}

// Click to picture: from the start of the command until the view first
// paints after it, which is what the user waits for; the rest of the run
// (a PNG file still being written) is not counted.
class FirstPaint final : public QObject {
  public:
    using Clock = std::chrono::steady_clock;
    // Qt calls the filter before the widget handles the event, so `at` is the moment the paint
    // begins. Returning false lets the event go on to the widget; returning true would swallow it
    // and the view would not paint. Only the first paint after `painted` is cleared counts, later
    // ones leave `at` alone.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            at = Clock::now();
        }
        return false;
    }
    bool painted = false;
    Clock::time_point at;
};

// Measures by hand: each iteration clears the filter's flag, notes the start, runs the command and
// reports the span up to the recorded paint through SetIterationTime. That works only because main
// registers this benchmark with UseManualTime.
void processing_click_to_picture(benchmark::State& state, cv::Size size) {
    Stage& s = stage(size);
    CameraApp& app = s.app.app();
    app.workspace().picture = part_file(s).string();
    app.workspace().processor->threshold_method = "otsu";
    FirstPaint paint;
    app.widgets().canvas->installEventFilter(&paint);
    for (auto _ : state) {
        paint.painted = false;
        const auto start = FirstPaint::Clock::now();
        app.process_image();
        // A run that painted nothing yet paints on the next turn of the loop.
        QApplication::processEvents();
        if (!paint.painted) {
            state.SkipWithError("the view never painted");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(paint.at - start).count());
        // Outside the reported span, so no pause of the timer is needed here.
        if (app.processed_image) fs::remove(*app.processed_image);
    }
    // The filter is a local object, so it is taken off the canvas, which outlives this function,
    // on the error path as well, since the loop is left by break.
    app.widgets().canvas->removeEventFilter(&paint);
}

// potrace tracing the binary picture of the same frame into a DXF file.
void potrace_peer(benchmark::State& state, cv::Size size) {
    // The picture is thresholded and closed once before the loop, so potrace is timed on reading
    // the bitmap, tracing and writing only, plus the start of its process.
    Stage& s = stage(size);
    ImageProcessor processor;
    processor.threshold_method = "otsu";
    const cv::Mat binary = extract_part(processor, s.frames.part).closed;
    // The inner block closes the stream, and so flushes the file, before potrace is started on it.
    const fs::path pbm = s.folder / "part.pbm";
    {
        std::ofstream out(pbm, std::ios::binary);
        out << "P4\n" << binary.cols << " " << binary.rows << "\n";
        // Binary PBM packs eight pixels to a byte and pads each row to a whole byte: 1920 columns
        // take 240 bytes, and 1921 would take 241.
        const int row_bytes = (binary.cols + 7) / 8;
        std::vector<unsigned char> row(row_bytes);
        for (int y = 0; y < binary.rows; ++y) {
            // The row buffer is reused and bits are only ever switched on below, so without this
            // the marks of earlier rows would carry over.
            std::fill(row.begin(), row.end(), 0);
            const uchar* p = binary.ptr<uchar>(y);
            for (int x = 0; x < binary.cols; ++x) {
                // The leftmost pixel is the highest bit: x = 10 goes to byte 1 as 0x80 >> 2 =
                // 0x20. A set bit is black in PBM, and black is what potrace traces, so the
                // nonzero pixels of the mask become the shape.
                if (p[x]) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
            }
            out.write(reinterpret_cast<const char*>(row.data()), row_bytes);
        }
    }
    const std::string command =
        "potrace -b dxf -o '" + (s.folder / "potrace.dxf").string() + "' '" + pbm.string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("potrace failed");
    }
}

// An outline of 16,000 points with a hole of 4,000: a wavy ring at the
// scale of a 16 megapixel frame.
std::vector<std::vector<cv::Point>> twenty_thousand_points() {
    std::vector<std::vector<cv::Point>> contours(2);
    for (int i = 0; i < 16000; ++i) {
        const double a = 2 * CV_PI * i / 16000;
        // The radius swings nine times between 1360 and 1440, so x stays within 860 to 3740 and y
        // within 260 to 3140, inside a 4608 x 3456 frame. At radius 1400 the circle is about 8,800
        // pixels round for 16,000 points, so neighbours often round to the same pixel and the list
        // holds repeated points.
        const double r = 1400 + 40 * std::sin(9 * a);
        contours[0].emplace_back(cvRound(2300 + r * std::cos(a)), cvRound(1700 + r * std::sin(a)));
    }
    for (int i = 0; i < 4000; ++i) {
        // The negative angle runs the hole in the opposite direction to the outline. Its radius of
        // 400 keeps it well inside the smallest outline radius of 1360.
        const double a = -2 * CV_PI * i / 4000;
        contours[1].emplace_back(cvRound(2300 + 400 * std::cos(a)),
                                 cvRound(1700 + 400 * std::sin(a)));
    }
    return contours;
}

// The contours do not depend on a frame, so the smaller stage serves just for its application and
// folder. The file is the one dxf_sized_write measures its size from.
void dxf_export(benchmark::State& state) {
    Stage& s = stage(kSizes.back());
    const auto contours = twenty_thousand_points();
    const fs::path path = s.folder / "part.dxf";
    for (auto _ : state) s.app.app().workspace().exporter->contours_to_dxf(contours, path.string());
}

// The same contours as one closed-outline drawing: grouping, fitting lines
// and arcs, writing.
void outline_export(benchmark::State& state) {
    Stage& s = stage(kSizes.back());
    const SubpixelContourList contours = to_subpixel(twenty_thousand_points());
    const fs::path path = s.folder / "outline.dxf";
    // Fitting and writing are timed together; only the conversion to subpixel points happens
    // beforehand.
    for (auto _ : state) {
        write_outline_dxf(fit_part_outlines(contours, {100.0, 100.0}, {}), path.string(),
                          {100.0, 100.0});
    }
}

// The contours of a processing run on the largest frame, located between
// pixels as the program does by default, at the frame's own scale.
const SubpixelContourList& processing_result(Stage& s) {
    static std::map<const Stage*, SubpixelContourList> results;
    auto found = results.find(&s);
    if (found != results.end()) return found->second;
    CameraApp& app = s.app.app();
    app.workspace().picture = part_file(s).string();
    app.workspace().processor->threshold_method = "otsu";
    app.workspace().processor->edge_precision = "subpixel";
    app.process_image();
    // Set after the run and left on the shared processor, which result_drawing later passes to the
    // exporters.
    app.workspace().processor->set_scale(s.frames.pixels_per_inch);
    return results[&s] = app.workspace().contours.value_or(SubpixelContourList{});
}

// Moving a processing result's top edges onto the footprint, for a 1/4 in
// part under a camera 20 in above the frame's middle: the part of a thick
// part's processing run that a thin one does not have.
void height_correction(benchmark::State& state) {
    Stage& s = stage(kSizes.front());
    const SubpixelContourList& contours = processing_result(s);
    if (contours.empty()) {
        state.SkipWithError("no contours found");
        return;
    }
    const double ppi = s.frames.pixels_per_inch;
    const cv::Size size = kSizes.front();
    // The camera's position is given in inches, so half the frame is divided by the scale: at 100
    // pixels per inch, 4608 x 3456 pixels put it at (23.04, 17.28).
    const PartHeight height{0.25, {20.0, {size.width / 2.0 / ppi, size.height / 2.0 / ppi}}};
    for (auto _ : state) {
        // Each iteration starts from a new copy, so the cached contours stay uncorrected for other
        // benchmarks and no correction is applied on top of another. The copy is part of the
        // measured time.
        SubpixelContourList moved = contours;
        benchmark::DoNotOptimize(correct_for_height(moved, height, {ppi, ppi}));
    }
}

// The drawing of a processing result in either style, beside each other.
void result_drawing(benchmark::State& state, DrawingStyle style) {
    // Both styles draw the same cached contours with default options and differ in the export
    // function and the file name, so their times compare directly.
    Stage& s = stage(kSizes.front());
    const SubpixelContourList& contours = processing_result(s);
    if (contours.empty()) {
        state.SkipWithError("no contours found");
        return;
    }
    const fs::path path = s.folder / (style == DrawingStyle::lines ? "result.dxf" : "outline.dxf");
    ImageProcessor& processor = *s.app.app().workspace().processor;
    for (auto _ : state) {
        if (style == DrawingStyle::lines)
            export_drawing(processor, contours, path.string(), DrawingOptions{});
        else
            export_outline_drawing(processor, contours, path.string(), DrawingOptions{}, style);
    }
}

// Floor of the export: writing a file of the same size from memory.
void dxf_sized_write(benchmark::State& state) {
    Stage& s = stage(kSizes.back());
    const fs::path path = s.folder / "part.dxf";
    // This floor is registered ahead of dxf_export and may also be run alone through a filter, so
    // it makes the file itself when it is not there yet.
    if (!fs::exists(path))
        s.app.app().workspace().exporter->contours_to_dxf(twenty_thousand_points(), path.string());
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function and not a string.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const fs::path copy = s.folder / "copy.dxf";
    for (auto _ : state) {
        // The stream is opened and closed within each iteration, so the flush on closing is
        // counted as well.
        std::ofstream out(copy, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

void grid_and_map(benchmark::State& state, cv::Size size) {
    Stage& s = stage(size);
    SpatialCalibration& spatial = *s.app.app().workspace().grid;
    // Derived from the frame's scale, so it follows the frame size: 95 pixels per inch would give
    // a spacing of 100 pixels.
    const double spacing = s.frames.pixels_per_inch / 0.95;
    for (auto _ : state) {
        const auto points = spatial.detect_grid_intersections(s.frames.grid, spacing);
        // Must come before `*points` is used, since a failed detection leaves nothing to
        // dereference.
        if (!points) {
            state.SkipWithError("no grid found");
            break;
        }
        const CorrectionMaps maps =
            spatial.create_correction_map(s.frames.grid, *points, 1.0, s.frames.pixels_per_inch);
        benchmark::DoNotOptimize(maps.first);
    }
}

void lens_calibration(benchmark::State& state, cv::Size size) {
    Stage& s = stage(size);
    // The views are made before the loop, so drawing them is not counted. Main registers this with
    // a single iteration per repetition, and each repetition runs this setup again.
    const std::vector<cv::Mat> views = s.frames.board_views();
    const std::vector<CalibrationItem> items(views.begin(), views.end());
    CameraCalibration engine(s.folder);
    for (auto _ : state) {
        if (!engine.calibrate(items).success) {
            state.SkipWithError("calibration failed");
            break;
        }
    }
}

// Floor of the lens calibration: one copy of each of the ten photographs.
void ten_frame_copies(benchmark::State& state, cv::Size size) {
    const cv::Mat& frame = stage(size).frames.part;
    // All ten copies go into this one buffer, so the floor needs neither ten allocations nor the
    // memory of ten frames.
    cv::Mat copy(frame.size(), frame.type());
    for (auto _ : state) {
        for (int k = 0; k < 10; ++k) frame.copyTo(copy);
        benchmark::DoNotOptimize(copy.data);
    }
}

}  // namespace

namespace {

// One line of the table: the timing, its floor and its peer.
struct Row {
    // `name` must equal the registered benchmark name; `floor` and `peer` are names of other rows,
    // or empty when there is nothing to compare with.
    std::string name;
    std::string floor;
    std::string peer;
};

// Prints the usual console output and, on the side, keeps one figure in milliseconds per benchmark
// for the closing table. With repetitions that is the median aggregate, without them the single
// run. A run that reported an error is passed over, so it leaves no entry and later no table line.
class TableReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!median && !single) continue;
            // The adjusted time comes in the run's own unit, and dividing by the unit's multiplier
            // gives seconds: 12.5 in milliseconds becomes 0.0125, then 12.5 again after the factor
            // of 1000. The table therefore stays in milliseconds whatever unit a benchmark reports
            // in.
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            // Keyed by the bare function name, without the suffixes the library appends for
            // repetitions or real time, because that is what Row::name holds.
            medians[run.run_name.function_name] = seconds * 1000.0;
        }
    }
    std::map<std::string, double> medians;
};

// Registers a benchmark and its table row under one name, so the two cannot drift apart.
// Wall-clock time is used because part of the work happens outside this thread's processor time,
// such as potrace in its own process. `single` fixes one iteration per repetition, for bodies too
// slow to be repeated until the library is satisfied.
void add(std::vector<Row>& rows, const std::string& name,
         std::function<void(benchmark::State&)> body, const std::string& floor,
         const std::string& peer, int repetitions, bool single) {
    auto* b = benchmark::RegisterBenchmark(name.c_str(), body);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(repetitions);
    b->ReportAggregatesOnly(true);
    if (single) b->Iterations(1);
    rows.push_back({name, floor, peer});
}

// Fewer decimals as the figure grows: 9.876 gives "9.88", 12.34 gives "12.3" and 1234.6 gives
// "1235".
std::string figure(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, ms < 10 ? "%.2f" : (ms < 1000 ? "%.1f" : "%.0f"), ms);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to precede the QApplication, which picks its platform when constructed. A value already
    // set by the caller is kept, so the run can still be shown on a real display.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    std::vector<Row> rows;
    const int reps = 5;
    for (const cv::Size size : kSizes) {
        const std::string n = "/" + size_name(size);
        const std::string copy = "floor_frame_copy" + n, png = "floor_png_decode_encode" + n;
        add(
            rows, copy, [size](auto& st) { frame_copy(st, size); }, "", "", reps, false);
        add(
            rows, png, [size](auto& st) { png_codec(st, size); }, "", "", reps, false);
        add(
            rows, "live_tick_scan" + n, [size](auto& st) { live_scan(st, size, 1.0); }, copy, "",
            reps, false);
        add(
            rows, "live_tick_scan_zoom2" + n, [size](auto& st) { live_scan(st, size, 2.0); }, copy,
            "", reps, false);
        // These ticks serve as floors below, one for each zoom, so the ratio of a calibration tick
        // shows what calibration mode adds and not what zooming costs.
        const std::string scan = "live_tick_scan" + n, scan2 = "live_tick_scan_zoom2" + n;
        const struct {
            const char* name;
            BoardInView board;
        } views[] = {{"no_board", BoardInView::none},
                     {"half_board", BoardInView::half},
                     {"board", BoardInView::whole}};
        for (const auto& view : views) {
            const BoardInView board = view.board;
            add(
                rows, std::string("live_tick_calibration_") + view.name + n,
                [size, board](auto& st) { live_calibration(st, size, board, 1.0); }, scan, "", reps,
                false);
            add(
                rows, std::string("live_tick_calibration_zoom2_") + view.name + n,
                [size, board](auto& st) { live_calibration(st, size, board, 2.0); }, scan2, "",
                reps, false);
            add(
                rows, std::string("board_search_") + view.name + n,
                [size, board](auto& st) { board_search_time(st, size, board); }, "", "", reps,
                false);
        }
        add(
            rows, "capture_chain" + n, [size](auto& st) { capture_chain(st, size); }, png, "", reps,
            false);
        add(
            rows, "processing_run" + n, [size](auto& st) { processing_run(st, size, "subpixel"); },
            png, "peer_potrace_dxf" + n, reps, false);
        add(
            rows, "processing_run_pixel_edges" + n,
            [size](auto& st) { processing_run(st, size, "pixel"); }, png, "", reps, false);
        {
            // Registered by hand because add() asks for wall-clock time of the whole iteration,
            // while this benchmark supplies its own. The row must then be added separately under
            // the same name.
            const std::string name = "processing_click_to_picture" + n;
            benchmark::RegisterBenchmark(
                name.c_str(), [size](auto& st) { processing_click_to_picture(st, size); })
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Repetitions(reps)
                ->ReportAggregatesOnly(true);
            rows.push_back({name, png, ""});
        }
        add(
            rows, "peer_potrace_dxf" + n, [size](auto& st) { potrace_peer(st, size); }, png, "",
            reps, false);
        add(
            rows, "floor_ten_frame_copies" + n, [size](auto& st) { ten_frame_copies(st, size); },
            "", "", reps, false);
        add(
            rows, "lens_calibration_10_photos" + n,
            [size](auto& st) { lens_calibration(st, size); }, "floor_ten_frame_copies" + n, "", 3,
            true);
        add(
            rows, "grid_detection_and_map" + n, [size](auto& st) { grid_and_map(st, size); }, copy,
            "", 3, true);
    }
    add(rows, "floor_dxf_sized_file_write", dxf_sized_write, "", "", reps, false);
    add(rows, "dxf_export_20000_points", dxf_export, "floor_dxf_sized_file_write", "", reps, false);
    add(rows, "outline_export_20000_points", outline_export, "floor_dxf_sized_file_write",
        "dxf_export_20000_points", reps, false);
    add(
        rows, "line_drawing_of_a_result/" + size_name(kSizes.front()),
        [](auto& st) { result_drawing(st, DrawingStyle::lines); }, "floor_dxf_sized_file_write", "",
        reps, false);
    add(
        rows, "outline_drawing_of_a_result/" + size_name(kSizes.front()),
        [](auto& st) { result_drawing(st, DrawingStyle::outlines); }, "floor_dxf_sized_file_write",
        "line_drawing_of_a_result/" + size_name(kSizes.front()), reps, false);
    // With the processing run in the peer column, the ratio reads as the share this step would
    // add: 3 ms beside 300 ms shows as 0.01.
    add(rows, "height_correction_of_a_result/" + size_name(kSizes.front()), height_correction, "",
        "processing_run/" + size_name(kSizes.front()), reps, false);

    // Nothing has run up to here; the calls above only registered. The filter and other flags read
    // now decide which of them RunSpecifiedBenchmarks starts.
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    stages().clear();

    std::printf("\n%-48s %12s %10s %10s\n", "benchmark", "median ms", "x floor", "x peer");
    for (const Row& row : rows) {
        const auto found = reporter.medians.find(row.name);
        // Benchmarks left out by the filter or ended by an error have no median and get no line.
        if (found == reporter.medians.end()) continue;
        // Gives "-" when there is no reference, when the reference was filtered out or failed, or
        // when its time is zero, which would otherwise divide by zero. A median of 30 ms against a
        // base of 12 ms gives "2.50".
        const auto ratio = [&](const std::string& other) -> std::string {
            const auto base = reporter.medians.find(other);
            if (other.empty() || base == reporter.medians.end() || base->second <= 0) return "-";
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", found->second / base->second);
            return text;
        };
        std::printf("%-48s %12s %10s %10s\n", row.name.c_str(), figure(found->second).c_str(),
                    ratio(row.floor).c_str(), ratio(row.peer).c_str());
    }
    std::printf(
        "floors: frame copy for live ticks in scan mode and grid work, the scan-mode tick "
        "of the same zoom for calibration-mode ticks, ten frame copies for the lens "
        "calibration, PNG decode+encode of the same frame for capture and processing, a "
        "file write of the same size for the DXF; peer: potrace -b dxf on the same "
        "binary picture\n");
    std::fflush(stdout);
    return 0;
}
