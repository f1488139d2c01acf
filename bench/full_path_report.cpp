// Accuracy through the command line a shop uses: the lens calibrated by
// `orvelle-cli lens` from rendered board photos, the perspective found by
// `perspective --find-corners` on the rendered printed target, and the spread
// parts (windows in every quarter of the frame, gussets, chamfers, a
// rounded square) traced by `trace` in both drawing styles, in two camera
// poses, on an evenly and an unevenly lit board. Each drawing is read back
// and measured against the parts' truth.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "dxf_lines.h"
#include "shop_photos.h"
#include "spread_report.h"
#include "spread_scene.h"

namespace fs = std::filesystem;
using namespace orvelle::bench;

namespace {

// A camera pose of the report, angles in degrees. The name goes into the config folder, the file
// names and the result rows, so two poses must not share one.
struct Pose {
    const char* name;
    double tilt_x, tilt_y, roll;
};

// What the command line can change. main copies shop for each pose and lighting and sets the
// tilts, roll and fall-off on the copy, so the parsed values stay as given.
struct Options {
    ShopSettings shop;
    std::string poses = "both";  // a, b or both
    double fillet = 0.375;
    std::string out;
    std::string cli = ORVELLE_CLI;  // the command line under test
};

// The defaults in parentheses are plain text; a default changed in the code has to be changed here
// too.
void print_help() {
    std::printf(
        "orvelle_full_path [--name=value ...]\n"
        "  --width --height   camera frame in pixels (2592 x 1944)\n"
        "  --k1 --k2          radial lens distortion (-0.25, 0.08)\n"
        "  --pose             a (tilt 4/-3, roll 1), b (tilt -6/4, roll -1.5) or both (both)\n"
        "  --falloff          how much darker the board is at the bed's corners (0.2)\n"
        "  --thickness        how tall the parts stand, inches (0)\n"
        "  --fillet           corner radius of the rounded square, inches (0.375)\n"
        "  --blur --noise     optical blur sigma in pixels, noise sigma in grey levels\n"
        "  --supersample      samples per pixel side (3)\n"
        "  --views            board photographs for the lens (10)\n"
        "  --seed             noise and placement seed (11)\n"
        "  --out              folder that keeps the photographs and drawings\n"
        "  --cli              the orvelle-cli to run (this build's)\n");
}

// Fills the options from arguments of the form --name=value and returns false at the first one it
// does not know. For --k1=-0.25 the equals sign is at index 4, so the key is the two characters
// from index 2 and the value is the rest. A bare --help has no equals sign and fails too, which is
// how main comes to print the help.
bool parse(int argc, char** argv, Options& o) {
    o.shop.frame = {2592, 1944};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        if (arg.rfind("--", 0) != 0 || eq == std::string::npos) return false;
        const std::string key = arg.substr(2, eq - 2), value = arg.substr(eq + 1);
        // Ties each name to the field it sets, so a new real option needs only an entry here and
        // its line in the help.
        const std::map<std::string, double*> reals{
            {"k1", &o.shop.k1},           {"k2", &o.shop.k2},
            {"falloff", &o.shop.falloff}, {"thickness", &o.shop.thickness},
            {"fillet", &o.fillet},        {"blur", &o.shop.blur},
            {"noise", &o.shop.noise}};
        const std::map<std::string, int*> integers{{"width", &o.shop.frame.width},
                                                   {"height", &o.shop.frame.height},
                                                   {"supersample", &o.shop.supersample},
                                                   {"views", &o.shop.views}};
        if (auto r = reals.find(key); r != reals.end()) {
            *r->second = std::stod(value);
        } else if (auto n = integers.find(key); n != integers.end()) {
            *n->second = std::stoi(value);
        } else if (key == "seed") {
            o.shop.seed = static_cast<unsigned>(std::stoul(value));
        } else if (key == "pose" && (value == "a" || value == "b" || value == "both")) {
            o.poses = value;
        } else if (key == "out") {
            o.out = value;
        } else if (key == "cli") {
            o.cli = value;
        } else {
            return false;
        }
    }
    return true;
}

// Outcome of one command: status is its exit code, or -1 after a crash, and seconds is wall time
// that includes starting the process.
struct Run {
    int status = -1;
    std::string out, err;
    double seconds = 0;
};

// Runs one command on a config folder and blocks until it ends, however long that takes. The
// folder is prepended first and --config second, so the program sees --config, the folder, then
// the command with its own arguments.
Run cli(const std::string& program, const fs::path& config, QStringList arguments) {
    arguments.prepend(QString::fromStdString(config.string()));
    arguments.prepend("--config");
    QProcess process;
    process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    const auto start = std::chrono::steady_clock::now();
    process.start(QString::fromStdString(program), arguments);
    process.waitForFinished(-1);
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Saves an image and returns its path, so a call can stand in an argument list and the file is
// written before the command starts.
QString write(const fs::path& path, const cv::Mat& image) {
    cv::imwrite(path.string(), image);
    return q(path);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        print_help();
        // A first argument of --help ends with 0, other rejected arguments with 2.
        return argc > 1 && std::string(argv[1]) == "--help" ? 0 : 2;
    }
    QCoreApplication application(argc, argv);
    // Without --out the process id keeps simultaneous runs in separate folders. main does not
    // delete the folder afterwards.
    const fs::path folder =
        options.out.empty()
            ? fs::temp_directory_path() / ("orvelle_full_path_" + std::to_string(::getpid()))
            : fs::path(options.out);
    fs::create_directories(folder);
    const double fillet = options.fillet;
    options.shop.layout = [fillet](cv::Point2d at, cv::Size2d size) {
        return spread_parts(at, size, fillet);
    };
    std::vector<Pose> poses;
    // Each test excludes only the other pose's letter, so the value both passes the two of them.
    if (options.poses != "b") poses.push_back({"a", 4.0, -3.0, 1.0});
    if (options.poses != "a") poses.push_back({"b", -6.0, 4.0, -1.5});
    std::printf("Frame %dx%d, k1 %.3f k2 %.3f, parts %.4f in thick, fall-off %.2f, photos in %s\n",
                options.shop.frame.width, options.shop.frame.height, options.shop.k1,
                options.shop.k2, options.shop.thickness, options.shop.falloff,
                folder.string().c_str());
    std::fflush(stdout);

    struct Row {
        std::string board, style;
        Worst worst;
    };
    std::vector<Row> rows;
    double trace_seconds = 0;
    int traces = 0;
    for (const Pose& pose : poses) {
        // The commands for one pose share this folder. The trace arguments carry no lens or
        // perspective, so the folder is what links a trace to those two steps.
        const fs::path config = folder / ("config_" + std::string(pose.name));
        fs::create_directories(config);
        // The even board must come first: its pass runs the lens and perspective steps that the
        // traces of the uneven board rely on.
        for (const double falloff : {0.0, options.shop.falloff}) {
            // A fresh copy each time, so that setting views to 0 below does not reach the next
            // pose, which needs its own board photographs.
            ShopSettings shop = options.shop;
            shop.tilt_x = pose.tilt_x, shop.tilt_y = pose.tilt_y, shop.roll = pose.roll;
            shop.falloff = falloff;
            const bool even = falloff == 0.0;
            // The lens and target photos are the same for both boards.
            if (!even) shop.views = 0;
            const ShopPhotos photos = shop_photos(shop);
            const std::string stem =
                std::string("pose_") + pose.name + (even ? "_even" : "_falloff");
            if (even) {
                if (photos.target.empty()) {
                    std::printf("could not render the printed target (is pdftoppm there?)\n");
                    return 1;
                }
                QStringList lens{"lens"};
                // The file names carry no pose. The next pose can reuse them because cli returns
                // only after the lens step has ended.
                for (std::size_t k = 0; k < photos.boards.size(); ++k)
                    lens << write(folder / ("board_" + std::to_string(k) + ".png"),
                                  photos.boards[k]);
                const Run calibrated = cli(options.cli, config, lens);
                // Runs even if the lens step failed, so that both outcomes are printed before main
                // gives up. The size is the 16 x 10 inch frame of the printed target.
                const Run perspective =
                    cli(options.cli, config,
                        {"perspective", "--find-corners", "--size", "16x10",
                         write(folder / (stem + "_target.png"), photos.target)});
                std::printf("\n== pose %s: tilt %.1f/%.1f, roll %.1f ==\nlens: %s%s", pose.name,
                            pose.tilt_x, pose.tilt_y, pose.roll,
                            calibrated.status == 0 ? "done\n" : "FAILED\n",
                            calibrated.status == 0 ? "" : calibrated.err.c_str());
                std::printf("perspective: %s%s", perspective.status == 0 ? "done\n" : "FAILED\n",
                            perspective.status == 0 ? "" : perspective.err.c_str());
                if (calibrated.status != 0 || perspective.status != 0) return 1;
            }
            const QString parts = write(folder / (stem + "_parts.png"), photos.parts);
            // Both styles trace the same photograph, so their figures differ by the drawing and
            // not by the noise.
            for (const char* style : {"lines", "outlines"}) {
                const fs::path drawing = folder / (stem + "_" + style + ".dxf");
                QStringList trace{"trace", parts, "-o", q(drawing), "--style", style, "--json"};
                if (options.shop.thickness > 0)
                    trace << "--thickness" << QString::number(options.shop.thickness, 'g', 6);
                const Run run = cli(options.cli, config, trace);
                // Counted before the status check, so the mean at the end includes failed traces.
                trace_seconds += run.seconds, ++traces;
                std::printf("\n-- %s, board %s, %s (trace %.1f s) --\n", pose.name,
                            even ? "evenly lit" : "darker toward the corners", style, run.seconds);
                // A failed trace leaves no row and the remaining ones still run, unlike a failed
                // lens or perspective step, which ends the program.
                if (run.status != 0) {
                    std::printf("trace FAILED: %s\n", run.err.c_str());
                    continue;
                }
                // The number is the longest line the reader may return. 1e300 leaves the lines
                // style undivided, while 0.002 cuts outlines, arcs included, into short pieces, at
                // least 500 for a 1 inch edge.
                const std::vector<PartFigures> figures = measure_spread(
                    read_dxf_drawing(drawing, std::string(style) == "lines" ? 1e300 : 0.002).layers,
                    photos.placed);
                print_spread(style, figures);
                rows.push_back({std::string(pose.name) + (even ? " even" : " fall-off"), style,
                                worst_of(figures)});
            }
        }
    }
    std::printf(
        "\n== through the command line (inches; cut: true vertex to the drawn outline) ==\n");
    print_worst_header();
    Worst all;
    for (const Row& row : rows) {
        print_worst_row(row.board.c_str(), row.style.c_str(), row.worst);
        // Worst figures combine by maximum, but sums and counts add up, so that size_sum / sizes
        // weighs every dimension alike. Rows of 0.02 over 10 and 0.01 over 40 give 0.03 / 50 =
        // 0.0006, where averaging the two row means would give 0.0011.
        all.size = std::max(all.size, row.worst.size);
        all.size_sum += row.worst.size_sum, all.sizes += row.worst.sizes;
        all.radius = std::max(all.radius, row.worst.radius);
        all.stray = std::max(all.stray, row.worst.stray);
        all.missing = all.missing || row.worst.missing;
        for (const auto& [kind, cut] : row.worst.cut) all.cut[kind] = std::max(all.cut[kind], cut);
    }
    print_worst_row("all", "both", all);
    std::printf("mean trace time %.2f s over %d runs\n", traces ? trace_seconds / traces : 0.0,
                traces);
    return 0;
}
