// Writes a shop's photograph set (board photos, the printed target, the
// parts) and the parts' true figures, for trying the program as a user would.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "shop_photos.h"

using namespace orvelle::bench;
namespace fs = std::filesystem;

// Turns --key=value arguments into ShopSettings, has shop_photos render everything in memory, then
// writes the pictures as PNG files and the true figures as truth.json into the --out folder.
// Options not given keep the defaults of ShopSettings, and only --out is mandatory. The exit code
// is 2 for an unknown option or a missing folder, 1 when the printed target could not be rendered
// and 0 otherwise.
int main(int argc, char** argv) {
    ShopSettings settings;
    fs::path out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Split at the first '=' only, so "--out=a=b" gives the folder "a=b". Without any '=' the
        // whole argument is the key and the value is empty, so a bare "--out" ends in the message
        // that it is required.
        const auto eq = arg.find('=');
        const std::string key = arg.substr(0, eq),
                          value = eq == std::string::npos ? "" : arg.substr(eq + 1);
        if (key == "--out")
            out = value;
        else if (key == "--width")
            settings.frame.width = std::stoi(value);
        else if (key == "--height")
            settings.frame.height = std::stoi(value);
        else if (key == "--k1")
            settings.k1 = std::stod(value);
        else if (key == "--k2")
            settings.k2 = std::stod(value);
        else if (key == "--views")
            settings.views = std::stoi(value);
        else if (key == "--falloff")
            settings.falloff = std::stod(value);
        else if (key == "--seed")
            settings.seed = static_cast<unsigned>(std::stoul(value));
        else if (key == "--thickness")
            settings.thickness = std::stod(value);
        else if (key == "--camera_height")
            settings.camera_height = std::stod(value);
        else {
            std::fprintf(stderr,
                         "orvelle_shop_photos --out=FOLDER [--width=N --height=N --k1=X --k2=X "
                         "--views=N --falloff=X --seed=N --thickness=X --camera_height=X]\n");
            return 2;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "--out is required\n");
        return 2;
    }
    fs::create_directories(out);
    const ShopPhotos photos = shop_photos(settings);
    // An empty target marks a failed rendering. It is tested before the first picture is written,
    // so a failure leaves no partial set behind, just the folder.
    if (photos.target.empty()) {
        std::fprintf(stderr, "could not render the printed target (is pdftoppm there?)\n");
        return 1;
    }
    for (std::size_t k = 0; k < photos.boards.size(); ++k)
        cv::imwrite((out / ("board_" + std::to_string(k) + ".png")).string(), photos.boards[k]);
    cv::imwrite((out / "target.png").string(), photos.target);
    cv::imwrite((out / "parts.png").string(), photos.parts);
    // The ordered variant keeps keys in the order they are added, so each entry reads name, width,
    // height, net_area, holes; the plain json type would sort them.
    nlohmann::ordered_json truth = nlohmann::ordered_json::array();
    for (const TruePart& part : photos.truth) {
        nlohmann::ordered_json entry;
        entry["name"] = part.name;
        entry["width"] = part.width;
        entry["height"] = part.height;
        entry["net_area"] = part.net_area;
        // Created as an array up front, so a part without holes is written as [] and not left
        // without the key.
        entry["holes"] = nlohmann::ordered_json::array();
        for (const TrueHole& hole : part.holes) {
            // A list of pairs that each begin with a string becomes a JSON object. A hole that has
            // no diameter gets null there, so all holes carry the same three keys.
            entry["holes"].push_back(
                {{"width", hole.width},
                 {"height", hole.height},
                 {"diameter", hole.diameter ? nlohmann::ordered_json(*hole.diameter)
                                            : nlohmann::ordered_json(nullptr)}});
        }
        truth.push_back(entry);
    }
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // message below is printed.
    std::ofstream(out / "truth.json") << truth.dump(2) << "\n";
    std::printf("%zu board photos, target.png, parts.png and truth.json in %s\n",
                photos.boards.size(), out.string().c_str());
    return 0;
}
