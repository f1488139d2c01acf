// End-to-end accuracy: parts of known size photographed (in code) through a
// distorting lens by a tilted camera, then calibrated, captured, processed
// and exported by the program itself; the DXF is read back and measured.
// Every scene setting can be changed on the command line (see --help).
#include <QApplication>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "camera_scene.h"
#include "corrections/correction_chain.h"
#include "dxf_lines.h"
#include "export/drawing_export.h"
#include "headless_app.h"
#include "measure.h"
#include "parts.h"
#include "pattern_scene.h"
#include "prism_scene.h"
#include "processing/camera_position.h"
#include "processing/corner_finder.h"
#include "processing/reference_rectangle.h"
#include "spread_report.h"
#include "spread_scene.h"
#include "support/png_file.h"
#include "workspace/run_job.h"

namespace fs = std::filesystem;
using namespace orvelle;
using namespace orvelle::bench;

namespace {

// The initial values here are what a run without arguments uses. parse overwrites them through
// pointers to the members, and print_help repeats the defaults as plain text, so a changed default
// has to be changed in both places.
struct Settings {
    int width = 1920, height = 1440;                 // camera frame
    double ppi = 100.0;                              // camera pixels per inch at the board's centre
    double k1 = -0.12, k2 = 0.05;                    // lens distortion
    double tilt_x = 6.0, tilt_y = -4.0, roll = 1.5;  // camera pose, degrees
    double blur = 0.9, noise = 2.5;                  // pixels, grey levels
    int supersample = 5;
    int views = 12;  // checkerboard photographs
    unsigned seed = 7;
    std::string threshold = "otsu";
    std::string out;  // keeps the pictures and drawings there when given
    // No option sets these two directly. Choosing found corners replaces them with the size of the
    // printed target; every later step takes the target's size from here, so drawing, calibration
    // and measuring agree on it.
    double target_width = 14.0, target_height = 10.0;
    std::string ppi_out = "100";      // perspective output density: 100 or native
    std::string corners = "clicked";  // clicked (dots, perturbed) or found (printed target)
    double click_error = 1.0;         // clicked corners land up to this far off, pixels
    double falloff = 0.2;         // the spread scene's board this much darker at the bed's corners
    double fillet = 0.375;        // corner radius of the spread scene's rounded square, inches
    double thickness = 0;         // the spread scene's parts stand this tall, inches
    double camera_height = 20.0;  // inches above the target's middle
};

// The text is fixed and is not built from Settings or from the tables in parse, so a new option
// needs its own line here as well.
void print_help() {
    std::printf(
        "orvelle_accuracy [--name=value ...]\n"
        "  --width --height   camera frame in pixels (1920 x 1440)\n"
        "  --ppi              camera pixels per inch at the board centre (100)\n"
        "  --k1 --k2          radial lens distortion (-0.12, 0.05)\n"
        "  --tilt_x --tilt_y --roll  camera pose in degrees (6, -4, 1.5)\n"
        "  --blur --noise     optical blur sigma in pixels, noise sigma in grey levels (0.9, 2.5)\n"
        "  --supersample      samples per pixel side (5)\n"
        "  --views            checkerboard photographs for the lens (12)\n"
        "  --seed             noise seed (7)\n"
        "  --threshold        processing threshold method (otsu)\n"
        "  --out              folder that keeps the photographs, captures and DXF files\n"
        "  --ppi_out          perspective output density: 100 or native (100)\n"
        "  --corners          clicked (target dots, each click up to --click_error px off) or\n"
        "                     found (the printed target, corners by the finder) (clicked)\n"
        "  --click_error      largest click error in pixels (1)\n"
        "  --falloff          how much darker the board of the spread scene is at the bed's\n"
        "                     corners than in its middle (0.2)\n"
        "  --fillet           corner radius of the spread scene's rounded square, inches\n"
        "                     (0.375)\n"
        "  --thickness        how tall the spread scene's parts stand, inches (0)\n"
        "  --camera_height    camera height above the target's middle, inches (20)\n");
}

// Fills s from arguments of the form --name=value and returns false both for a help request and
// for an argument it does not accept. Arguments before the refused one have already changed s, but
// main then prints the help and leaves without using it. A name given twice keeps its last value.
bool parse(int argc, char** argv, Settings& s) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return false;
        const auto eq = arg.find('=');
        // rfind with start 0 tests only for the leading dashes. For "--ppi=120" eq is 5, so the
        // key is the 3 characters from index 2, "ppi", and the value is "120".
        if (arg.rfind("--", 0) != 0 || eq == std::string::npos) return false;
        const std::string key = arg.substr(2, eq - 2), value = arg.substr(eq + 1);
        // Each name maps to the address of the member it sets, so one lookup and one conversion
        // serve all real-valued options. A further option of this kind needs only a row here and
        // its help line.
        const std::map<std::string, double*> reals{{"ppi", &s.ppi},
                                                   {"k1", &s.k1},
                                                   {"k2", &s.k2},
                                                   {"tilt_x", &s.tilt_x},
                                                   {"tilt_y", &s.tilt_y},
                                                   {"roll", &s.roll},
                                                   {"blur", &s.blur},
                                                   {"noise", &s.noise},
                                                   {"click_error", &s.click_error},
                                                   {"falloff", &s.falloff},
                                                   {"fillet", &s.fillet},
                                                   {"thickness", &s.thickness},
                                                   {"camera_height", &s.camera_height}};
        const std::map<std::string, int*> integers{{"width", &s.width},
                                                   {"height", &s.height},
                                                   {"supersample", &s.supersample},
                                                   {"views", &s.views}};
        // The iterator declared in the if stays in scope through the else branches, so the lookup
        // in the integer table runs only after the name has failed to match a real option.
        if (auto r = reals.find(key); r != reals.end()) {
            *r->second = std::stod(value);
        } else if (auto n = integers.find(key); n != integers.end()) {
            *n->second = std::stoi(value);
        } else if (key == "seed") {
            s.seed = static_cast<unsigned>(std::stoul(value));
        } else if (key == "threshold") {
            s.threshold = value;
        } else if (key == "out") {
            s.out = value;
        } else if (key == "ppi_out" && (value == "100" || value == "native")) {
            s.ppi_out = value;
        } else if (key == "corners" && (value == "clicked" || value == "found")) {
            s.corners = value;
            // The printed target is 16 x 10 inches.
            if (value == "found") s.target_width = 16.0, s.target_height = 10.0;
        } else {
            // An unknown name ends here, and so does ppi_out or corners with a word other than the
            // two each accepts, because their conditions test the value along with the name. Code
            // further on can therefore treat these settings as one of two cases.
            return false;
        }
    }
    return true;
}

// The studio: one lens, the camera above the middle of the target.
struct Studio {
    // A copy, so the studio does not depend on the lifetime of the object passed to the
    // constructor.
    Settings settings;
    Lens lens;
    double camera_height;  // inches
    // Top-left corner of the target in board inches. Parts are placed relative to this point, and
    // measurements of the spread parts use it too.
    cv::Point2d target_at;
    cv::Matx33d view;
    cv::Point3d camera;  // the view's centre, board inches

    // The view and the camera's centre are computed from the same centre, height and angles. They
    // must stay in step, because the thick parts are drawn as seen from camera while the
    // photograph is projected through view.
    explicit Studio(const Settings& s) : settings(s), camera_height(s.camera_height) {
        // The third argument is the focal length in pixels: a pinhole camera at height h shows
        // focal / h pixels per inch. With the defaults 100 px/inch x 20 in gives 2000 px, so
        // changing the height alone leaves the density at the centre as it was.
        lens = make_lens({s.width, s.height}, s.ppi * camera_height, s.k1, s.k2);
        target_at = {1.0, 1.0};
        // With the default 14 x 10 inch target this is (1 + 7, 1 + 5) = (8, 6) board inches, the
        // point the camera is aimed at.
        const cv::Point2d centre = target_at + cv::Point2d(s.target_width / 2, s.target_height / 2);
        view = board_to_image(lens, centre, camera_height, s.tilt_x, s.tilt_y, s.roll);
        camera = camera_centre(centre, camera_height, s.tilt_x, s.tilt_y, s.roll);
    }

    Exposure exposure(unsigned salt) const {
        Exposure e;
        e.supersample = settings.supersample;
        e.blur_sigma = settings.blur;
        e.noise_sigma = settings.noise;
        // Gives each picture its own noise while keeping the run repeatable. With seed 7 the salts
        // 1 to 4 become 701 to 704 and the board photographs start from 750. Salts have to stay
        // below 100, or the seeds of one run would overlap those of the next seed value.
        e.seed = settings.seed * 100 + salt;
        return e;
    }

    // Takes every photograph through the same lens and view, so pictures differ only in what lies
    // on the board and in the noise chosen by salt. The corners picked on the target are valid for
    // the part photographs for this reason alone.
    cv::Mat photo(const Shade& scene, unsigned salt) const {
        return photograph(lens, view, scene, exposure(salt));
    }

    // The letter board at assorted angles and places, all fully in view.
    std::vector<cv::Mat> board_photos() const {
        return letter_board_photos(lens, camera_height, settings.views, settings.seed,
                                   exposure(50));
    }
};

// The four target dots as the user would pick them: the dark-weighted
// centre of each dot, ordered top-left, top-right, bottom-right, bottom-left.
std::vector<cv::Point2d> pick_target_corners(const cv::Mat& picture) {
    // Returns either four points or an empty vector. It works on the target after the correction
    // chain, so the points are in the pixel system the following calibration expects.
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    cv::Mat dark;
    // The inverted threshold turns pixels of 128 or darker white, since findContours looks for
    // white shapes on black. It only locates the dots; their centres are computed from the grey
    // picture below.
    cv::threshold(grey, dark, 128, 255, cv::THRESH_BINARY_INV);
    std::vector<std::vector<cv::Point>> blobs;
    cv::findContours(dark, blobs, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    std::vector<std::pair<double, cv::Point2d>> dots;
    for (const auto& blob : blobs) {
        const double area = cv::contourArea(blob);
        // Drops specks that noise or blur can leave after thresholding.
        if (area < 20) continue;
        cv::Rect box = cv::boundingRect(blob);
        // The box grows by 4 pixels on every side, hence 8 in width and height, to take in the
        // blurred rim that the threshold cut off. Without it the centre would rest on the dark
        // core only and lose sub-pixel precision.
        box.x -= 4, box.y -= 4, box.width += 8, box.height += 8;
        // Clips the widened box to the picture; a dot near the border would otherwise make the
        // loop read outside the image.
        box &= cv::Rect(0, 0, grey.cols, grey.rows);
        double sum = 0, sx = 0, sy = 0;
        for (int y = box.y; y < box.y + box.height; ++y) {
            for (int x = box.x; x < box.x + box.width; ++x) {
                // Darker pixels weigh more: grey 35 counts 200, grey 200 counts 35, and 235 or
                // brighter counts nothing. The cut-off keeps the light board around the dot from
                // pulling the centre toward the middle of the box.
                const double w = std::max(0.0, 235.0 - grey.at<uchar>(y, x));
                sum += w, sx += w * x, sy += w * y;
            }
        }
        if (sum > 0) dots.push_back({area, {sx / sum, sy / sum}});
    }
    // Sorted by area so that the four largest blobs are taken as the dots and smaller leftovers
    // are ignored.
    std::sort(dots.begin(), dots.end(), [](auto& a, auto& b) { return a.first > b.first; });
    if (dots.size() < 4) return {};
    std::vector<cv::Point2d> four;
    for (int i = 0; i < 4; ++i) four.push_back(dots[i].second);
    // After this sort the first two points are the upper pair. That holds while the roll is small:
    // at 1.5 degrees the two upper dots, 14 inches apart, differ by about 0.37 inch in height, far
    // less than the 10 inches to the lower pair.
    std::sort(four.begin(), four.end(), [](auto& a, auto& b) { return a.y < b.y; });
    if (four[0].x > four[1].x) std::swap(four[0], four[1]);
    // The lower pair is ordered the opposite way from the upper one, right before left, so the
    // four points run clockwise around the target.
    if (four[2].x < four[3].x) std::swap(four[2], four[3]);
    return four;
}

// One combination of corrections to test. With lens off, main empties the lens matrix and
// coefficients; with perspective off, it derives only a scale from the target's corners.
struct Correction {
    const char* name;
    bool lens;
    bool perspective;
};

// The spread parts' photo through the capture chain, processed and drawn
// in both styles, each drawing measured.
struct SpreadResult {
    // One entry per part in each list. The final comparison in main pairs entries of two results
    // by index, so both must be measured against the same list of parts.
    std::vector<PartFigures> lines, outlines;
};

// Uses whatever lens and perspective the application holds at the time, so main calls it right
// after calibrating with all corrections. It leaves its own picture, contours and part thickness
// behind in the application. Returns nullopt when processing yields no contours.
std::optional<SpreadResult> run_spread(CameraApp& app, const cv::Mat& photo, const fs::path& folder,
                                       const std::string& stem, const std::vector<FlatPart>& parts,
                                       double thickness) {
    const fs::path capture = folder / (stem + ".png");
    write_png(capture, app.apply_correction_chain(photo));
    app.workspace().picture = capture.string();
    // Clears the contours of the previous picture. If processing fails to produce new ones, the
    // check below then sees an empty value and not the old part's outline.
    app.workspace().contours.reset();
    app.settings().part_thickness = thickness;
    app.process_image();
    if (!app.workspace().contours) return std::nullopt;
    const DrawingOptions options = drawing_options(app.current_settings());
    const fs::path lines = folder / (stem + "_lines.dxf");
    app.workspace().exporter->contours_to_dxf(*app.workspace().contours, lines.string(),
                                              options.epsilon, options.min_line, options.max_line,
                                              options.simplify_tolerance);
    const fs::path closed = folder / (stem + "_outlines.dxf");
    export_outline_drawing(*app.workspace().processor, *app.workspace().contours, closed.string(),
                           options, DrawingStyle::outlines);
    // Both drawings come from the same contours, so a difference between the two lists is due to
    // the drawing style. The second argument of each read matches the one main uses for the plate
    // and the L, which keeps the tables comparable.
    return SpreadResult{measure_spread(read_dxf_drawing(lines, 1e300).layers, parts),
                        measure_spread(read_dxf_drawing(closed, 0.002).layers, parts)};
}

}  // namespace

// Calibrates the application's lens engine from the photographs; defined
// where the lens engine's calibration is available.
bool calibrate_lens(CameraApp& app, const std::vector<cv::Mat>& photos, double& rms);

// Renders all photographs first, then calibrates, then runs each edge mode with each set of
// corrections, and prints the summaries last. Refused arguments return 2. A failed calibration,
// missing corners or missing contours are reported in the text and skipped, and the run still
// returns 0, so a script has to read the output to notice them.
int main(int argc, char** argv) {
    Settings settings;
    if (!parse(argc, argv, settings)) {
        print_help();
        return argc > 1 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
    }
    // Must come before QApplication is constructed, because Qt picks its platform plugin there.
    // The offscreen platform lets the bench run without a display; a value already set by the user
    // is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);

    const Studio studio(settings);
    std::printf(
        "Scene: camera %dx%d, %.0f px/inch at the centre, k1 %.3f k2 %.3f, tilt %.1f/%.1f "
        "deg, roll %.1f deg, blur %.2f px, noise %.1f, %dx%d samples per pixel\n",
        settings.width, settings.height, settings.ppi, settings.k1, settings.k2, settings.tilt_x,
        settings.tilt_y, settings.roll, settings.blur, settings.noise, settings.supersample,
        settings.supersample);
    // The nadir is the board point straight below the camera. Board z grows away from the camera,
    // so the camera's own z is negative and its sign is turned for printing.
    const cv::Point2d nadir = cv::Point2d(studio.camera.x, studio.camera.y) - studio.target_at;
    std::printf(
        "Camera centre: %.4f in above the board, nadir at %.4f, %.4f in from the target's "
        "top-left; spread parts %.4f in thick\n",
        -studio.camera.z, nadir.x, nadir.y, settings.thickness);
    // Output to a pipe or file is buffered; flushing shows the scene settings before the rendering
    // begins.
    std::fflush(stdout);

    const std::vector<cv::Mat> boards = studio.board_photos();
    // Decides both which target is drawn and how its corners are read later. The two must match:
    // the finder needs the printed pattern, and pick_target_corners needs the four dots.
    const bool found_corners = settings.corners == "found";
    const cv::Mat target = studio.photo(
        found_corners
            ? perspective_pattern(studio.target_at)
            : target_dots(studio.target_at, settings.target_width, settings.target_height),
        1);
    // The string built for the clicked case is a temporary that lives until the end of this printf
    // call, so its c_str() stays valid while it is printed.
    std::printf(
        "Corners: %s; perspective output: %s px/inch\n",
        found_corners
            ? "found on the printed target"
            : ("clicked, up to " + std::to_string(settings.click_error) + " px off").c_str(),
        settings.ppi_out.c_str());
    // Parts lie where the user drops them: at any fraction of a pixel, not
    // with every edge on a pixel centre (an exact tie at the threshold).
    cv::RNG placement(settings.seed + 1);
    // An offset of up to 0.01 inch is up to one pixel at 100 px/inch. The generator is captured by
    // reference so that each call moves it on and the plate and the L get different offsets; with
    // a fixed seed and call order they repeat from run to run.
    const auto somewhere = [&placement] {
        return cv::Point2d(placement.uniform(0.0, 0.01), placement.uniform(0.0, 0.01));
    };
    const Plate plate{studio.target_at + cv::Point2d(3.0, 2.5) + somewhere()};
    const LShape l_shape{studio.target_at + cv::Point2d(2.0, 2.5) + somewhere()};
    const cv::Mat plate_photo = studio.photo(on_light_board(plate), 2);
    const cv::Mat l_photo = studio.photo(on_light_board(l_shape), 3);

    // Declared before headless, so it is destroyed after the object that is given its address.
    cv::Mat no_frame;
    HeadlessApp headless(&no_frame);
    CameraApp& app = headless.app();
    app.workspace().processor->threshold_method = settings.threshold;
    double rms = 0.0;
    const bool lens_ok = calibrate_lens(app, boards, rms);
    std::printf("Lens calibration from %zu board photographs: %s, RMS %.3f px\n", boards.size(),
                lens_ok ? "done" : "FAILED", rms);
    // Copies of the calibration result. The loop below empties and refills the workspace's values
    // for each set of corrections, and these let it restore the lens without calibrating again.
    const std::optional<cv::Mat> lens_matrix = app.workspace().lens->camera_matrix;
    const std::optional<cv::Mat> lens_coeffs = app.workspace().lens->dist_coeffs;

    // Only the entry with both flags set feeds the summary, the closed outlines and the spread
    // parts. The others are printed for comparison, to show what each correction contributes.
    const std::vector<Correction> corrections{
        {"all corrections", true, true},
        {"without lens correction", false, true},
        {"without perspective (scale from the target)", true, false},
        {"without lens and perspective", false, false}};
    const fs::path folder =
        settings.out.empty() ? headless.home() / "accuracy" : fs::path(settings.out);
    fs::create_directories(folder);
    write_png(folder / "photo_target.png", target);
    write_png(folder / "photo_plate.png", plate_photo);
    write_png(folder / "photo_l.png", l_photo);
    for (size_t k = 0; k < boards.size(); ++k)
        write_png(folder / ("photo_board_" + std::to_string(k) + ".png"), boards[k]);
    // Errors with every correction, per edge mode, for the summary.
    struct Summary {
        std::string edges;
        // Turns errors in inches into pixels in the summary table. It stays 0 until a dimension
        // has been measured, and 0 is reported as no result.
        double ppi = 0.0;
        std::vector<Dimension> dimensions;
    };
    // Parts spread over the whole bed, on a board lit evenly and on one
    // darker toward the bed's corners.
    const cv::Size2d bed(settings.target_width, settings.target_height);
    const std::vector<FlatPart> spread = spread_parts(studio.target_at, bed, settings.fillet);
    const auto spread_board = [&](double falloff) {
        return on_uneven_board_thick(spread, studio.target_at, bed, falloff, studio.camera,
                                     settings.thickness);
    };
    // Both spread photographs use salt 4 and so the same noise seed. Lighting is then the only
    // difference between them, which the size comparison at the end depends on.
    const cv::Mat spread_even = studio.photo(spread_board(0.0), 4);
    const cv::Mat spread_dim = studio.photo(spread_board(settings.falloff), 4);
    write_png(folder / "photo_spread_even.png", spread_even);
    write_png(folder / "photo_spread_falloff.png", spread_dim);
    // Index 0 is the evenly lit board, 1 the darker one. An entry stays empty when its run was
    // skipped or found no contours.
    std::optional<SpreadResult> spread_results[2];
    std::vector<Summary> summaries;
    // The closed-outline drawing of the sub-pixel contours, measured the
    // same way: its arcs and lines sampled finely.
    Summary outlines{"outlines", 0.0, {}};
    // Entity counts by DXF type, added up over the plate and the L.
    std::map<std::string, int> line_entities, outline_entities;
    for (const char* edges : {"subpixel", "pixel"}) {
        app.workspace().processor->edge_precision = edges;
        // The reference points into the vector, so nothing may be appended to summaries while this
        // pass runs. The outline summary is therefore kept apart and added after the loops.
        Summary& summary = summaries.emplace_back(Summary{edges, 0.0, {}});
        for (const Correction& correction : corrections) {
            // An empty matrix turns lens correction off in the chain. Both values are set on every
            // pass, because the previous one may have emptied them.
            app.workspace().lens->camera_matrix = correction.lens ? lens_matrix : std::nullopt;
            app.workspace().lens->dist_coeffs = correction.lens ? lens_coeffs : std::nullopt;
            // The perspective of the previous pass has to go before the target is run through the
            // chain. Otherwise the target would be warped already and the new corners would be
            // measured on top of the old correction.
            app.settings().perspective_matrix.reset();
            app.settings().perspective_size.reset();
            std::printf("\n== %s, %s edges ==\n", correction.name, edges);
            if (correction.lens && !lens_ok) {
                std::printf("(skipped: no lens calibration)\n");
                continue;
            }
            // The target goes through the chain as a capture does, then the
            // corners are picked on it.
            const cv::Mat captured_target = app.apply_correction_chain(target);
            std::vector<cv::Point2d> corners;
            if (found_corners) {
                corners = find_pattern_corners(captured_target).value_or(Corners{});
            } else {
                // The seed is the same on every pass, 24 by default, so the click errors do not
                // vary at random between corrections and edge modes and their results can be
                // compared.
                corners = clicked(pick_target_corners(captured_target), settings.click_error,
                                  settings.seed + 17);
            }
            // Both ways of getting corners end in this one check; without four points neither a
            // perspective nor a scale can be computed.
            if (corners.size() != 4) {
                std::printf("target corners not found\n");
                continue;
            }
            if (correction.perspective) {
                // The density is derived from the corners just found, so it includes the click
                // error. In native mode the output density follows from it; otherwise the
                // program's fixed value is used.
                const double camera =
                    camera_density(corners, settings.target_width, settings.target_height);
                const double out = settings.ppi_out == "native" ? offered_density(camera)
                                                                : kPerspectivePixelsPerInch;
                std::printf("camera density %.1f px/inch, output %.1f px/inch\n", camera, out);
                app.apply_perspective(corners, settings.target_width, settings.target_height, out);
                std::printf(
                    "%s (the program's, from its lens and perspective)\n",
                    camera_position_text(app.camera_placement(), LengthUnit::inches).c_str());
            } else {
                app.apply_scale(corners, settings.target_width, settings.target_height);
            }
            // Taken after the calibration above, since that sets the scale. If none was set, 0
            // makes the pixel columns read 0 and the summary print no result.
            const double ppi = app.workspace().processor->pixels_per_inch.value_or(0.0);
            std::printf("%-24s %10s %10s %10s %10s\n", "dimension", "true in", "measured",
                        "error in", "error px");
            for (int part = 0; part < 2; ++part) {
                // Gives names such as "l_nolens_persp". The edge mode is added only to the
                // drawing's name, so both modes write their capture to the same PNG while their
                // drawings stay apart.
                const std::string stem = std::string(part ? "l" : "plate") + "_" +
                                         (correction.lens ? "lens" : "nolens") + "_" +
                                         (correction.perspective ? "persp" : "scale");
                const fs::path capture = folder / (stem + ".png");
                write_png(capture, app.apply_correction_chain(part ? l_photo : plate_photo));
                app.workspace().picture = capture.string();
                app.workspace().contours.reset();
                // Set for each part because run_spread leaves the spread parts' thickness in these
                // settings, and the next edge mode would otherwise inherit it.
                app.settings().part_thickness = 0.0;  // the plate and the L lie flat
                app.process_image();
                if (!app.workspace().contours) {
                    std::printf("%s: no contours found\n", part ? "L" : "plate");
                    continue;
                }
                const DrawingOptions options = drawing_options(app.current_settings());
                const fs::path dxf = folder / (stem + "_" + edges + ".dxf");
                app.workspace().exporter->contours_to_dxf(
                    *app.workspace().contours, dxf.string(), options.epsilon, options.min_line,
                    options.max_line, options.simplify_tolerance);
                // One part: its outline and its holes, whatever the layers' part number.
                const auto one_part = [](const DxfLayers& layers) {
                    // A layer called "X_HOLE_2" becomes "HOLE_2", METADATA keeps its name, and
                    // anything else becomes OUTLINE. Layers that end up with the same name replace
                    // one another, so this suits only drawings of a single part.
                    DxfLayers renamed;
                    for (const auto& [layer, pieces] : layers) {
                        const auto hole = layer.find("_HOLE_");
                        renamed[hole == std::string::npos
                                    ? (layer == "METADATA" ? layer : "OUTLINE")
                                    : layer.substr(hole + 1)] = pieces;
                    }
                    return renamed;
                };
                const DxfDrawing lines = read_dxf_drawing(dxf, 1e300);
                const auto measured = [&](const DxfLayers& layers) {
                    return part ? measure_l_shape(layers) : measure_plate(layers);
                };
                const auto print = [&](const Dimension& d) {
                    // Positive means drawn larger than true. A side of 4.0000 measured as 4.0120
                    // gives +0.0120 in, which is +1.20 px at 100 px/inch.
                    const double error = d.measured - d.truth;
                    std::printf("%-24s %10.4f %10.4f %+10.4f %+10.2f\n", d.name.c_str(), d.truth,
                                d.measured, error, error * ppi);
                };
                for (const Dimension& d : measured(one_part(lines.layers))) {
                    print(d);
                    if (correction.lens && correction.perspective) {
                        summary.ppi = ppi;
                        summary.dimensions.push_back(d);
                    }
                }
                // edges is a C string, so it is wrapped in std::string to compare the text and not
                // the addresses. Closed outlines are drawn only from sub-pixel contours with all
                // corrections.
                if (std::string(edges) != "subpixel" || !correction.lens || !correction.perspective)
                    continue;
                const fs::path closed = folder / (stem + "_outlines.dxf");
                export_outline_drawing(*app.workspace().processor, *app.workspace().contours,
                                       closed.string(), options, DrawingStyle::outlines);
                const DxfDrawing fitted = read_dxf_drawing(closed, 0.002);
                std::printf("closed outlines:");
                for (const auto& [kind, count] : fitted.entities) {
                    std::printf(" %d %s", count, kind.c_str());
                    outline_entities[kind] += count;
                }
                for (const auto& [kind, count] : lines.entities) line_entities[kind] += count;
                // The count test comes first because at() throws on a missing key, and a const map
                // offers no operator[].
                std::printf(" (lines: %d LINE)\n",
                            lines.entities.count("LINE") ? lines.entities.at("LINE") : 0);
                for (const Dimension& d : measured(one_part(fitted.layers))) {
                    print(d);
                    outlines.ppi = ppi;
                    outlines.dimensions.push_back(d);
                }
            }
            // Passed once in the whole run. The lens and perspective set up for the plate and the
            // L are still active here, and run_spread relies on them.
            if (std::string(edges) != "subpixel" || !correction.lens || !correction.perspective)
                continue;
            for (int lit = 0; lit < 2; ++lit) {
                std::printf("\n-- spread parts, board %s --\n",
                            lit ? "darker toward the corners" : "evenly lit");
                spread_results[lit] =
                    run_spread(app, lit ? spread_dim : spread_even, folder,
                               lit ? "spread_falloff" : "spread_even", spread, settings.thickness);
                if (!spread_results[lit]) {
                    std::printf("no contours found\n");
                    continue;
                }
                print_spread("lines", spread_results[lit]->lines);
                print_spread("closed outlines", spread_results[lit]->outlines);
            }
        }
    }
    // Added only now that no reference into the vector is in use; it becomes the third row of the
    // summary table.
    summaries.push_back(outlines);
    std::printf("\n== entities of the two parts with all corrections, sub-pixel edges ==\n");
    for (const auto& [name, counts] :
         {std::pair{"lines", line_entities}, std::pair{"outlines", outline_entities}}) {
        std::printf("%-10s", name);
        for (const auto& [kind, count] : counts) std::printf(" %d %s", count, kind.c_str());
        std::printf("\n");
    }
    std::printf("\n== with all corrections, %s corners, %s output density ==\n",
                found_corners ? "found" : "clicked", settings.ppi_out.c_str());
    std::printf("%-10s %12s %12s %12s %12s %18s %18s\n", "edges", "mean |err| in", "mean px",
                "worst in", "worst px", "outer bias px", "opening bias px");
    for (const Summary& summary : summaries) {
        // Covers passes that were skipped or found no contours, and keeps the mean below from
        // dividing by zero.
        if (summary.dimensions.empty() || summary.ppi <= 0) {
            std::printf("%-10s no result\n", summary.edges.c_str());
            continue;
        }
        double sum = 0.0, worst = 0.0;
        // Index 0 collects outer dimensions, 1 openings. They are kept apart because a shifted
        // edge acts on them in opposite ways: an outline drawn too far out enlarges the part but
        // shrinks its holes, and a joint mean would hide that.
        double signed_sum[2] = {0.0, 0.0};
        int signed_count[2] = {0, 0};
        for (const Dimension& d : summary.dimensions) {
            const double error = d.measured - d.truth;
            // A dimension that could not be measured counts as an error of 1e9 inches. Left as NaN
            // it would slip past std::max, whose comparison is false for NaN, and the worst error
            // would look better than it is.
            const double size = std::isnan(error) ? 1e9 : std::abs(error);
            sum += size;
            worst = std::max(worst, size);
            // A position error says nothing about a shape being too large or too small, so it
            // counts in the mean and worst error but not in the bias.
            if (d.kind != DimensionKind::position) {
                const int k = d.kind == DimensionKind::outer ? 0 : 1;
                // The sign is kept, so opposite errors cancel: +0.01 and -0.01 inch give a mean
                // absolute error of 0.01 but no bias. What remains shows a steady shift of the
                // edges.
                signed_sum[k] += error;
                ++signed_count[k];
            }
        }
        const double mean = sum / summary.dimensions.size();
        const auto bias_px = [&](int k) {
            // For example, four outer errors adding up to 0.02 inch give 0.02 / 4 * 100 = 0.5 px
            // at 100 px/inch. Without any dimension of the kind the bias is shown as 0.
            return signed_count[k] ? signed_sum[k] / signed_count[k] * summary.ppi : 0.0;
        };
        std::printf("%-10s %12.4f %12.2f %12.4f %12.2f %+18.2f %+18.2f\n", summary.edges.c_str(),
                    mean, mean * summary.ppi, worst, worst * summary.ppi, bias_px(0), bias_px(1));
    }
    std::printf(
        "\n== spread parts, all corrections, sub-pixel edges (inches; cut: true vertex to the "
        "drawn outline) ==\n");
    print_worst_header();
    for (int lit = 0; lit < 2; ++lit) {
        if (!spread_results[lit]) continue;
        // The pairs hold pointers, so the lists of figures are not copied for the table.
        for (const auto& [style, figures] :
             {std::pair{"lines", &spread_results[lit]->lines},
              std::pair{"closed outlines", &spread_results[lit]->outlines}}) {
            print_worst_row(lit ? "fall-off" : "even", style, worst_of(*figures));
        }
    }
    // The comparison needs both runs; if either found no contours, the line is left out.
    if (spread_results[0] && spread_results[1]) {
        double change = 0;
        for (std::size_t p = 0; p < spread_results[0]->lines.size(); ++p) {
            const auto& even = spread_results[0]->lines[p].sizes;
            const auto& dim = spread_results[1]->lines[p].sizes;
            // Stops at the shorter list, in case a part has fewer sizes under one of the two
            // lightings.
            for (std::size_t k = 0; k < std::min(even.size(), dim.size()); ++k)
                change = std::max(change, std::fabs(dim[k] - even[k]));
        }
        // The setting is a fraction, so 0.2 is printed as 20 %.
        std::printf("largest size change, evenly lit to %.0f %% fall-off (lines): %.4f in\n",
                    settings.falloff * 100, change);
    }
    std::fflush(stdout);
    return 0;
}
