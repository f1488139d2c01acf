/*
 * Reads exported drawings back with other programs, so that a test can check what they find in a
 * file. The three JSON readers each run a Python script through run_command and parse its output;
 * a non-zero exit code records a test failure and gives an empty object. The renderer chains two
 * command line tools and then counts pixels in the image they leave. ADD_FAILURE does not end the
 * test, so callers carry on with the empty result, where a later at() throws on the missing key.
 */
#include "dxf_readers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "fakes/temp_home.h"

namespace orvelle::testing {

namespace fs = std::filesystem;

nlohmann::json read_with_ezdxf(const fs::path& dxf) {
    const std::string script = std::string(ORVELLE_SOURCE_DIR) + "/tests/export/read_dxf.py";
    std::string output;
    const int code = run_command(
        std::string(ORVELLE_SYSTEM_PYTHON) + " '" + script + "' '" + dxf.string() + "'", &output);
    if (code != 0) {
        ADD_FAILURE() << "ezdxf could not read " << dxf << ":\n" << output;
        return nlohmann::json::object();
    }
    return nlohmann::json::parse(output);
}

nlohmann::json read_profile(const fs::path& dxf) {
    const std::string script = std::string(ORVELLE_SOURCE_DIR) + "/tests/export/read_profile.py";
    std::string output;
    if (run_command(std::string(ORVELLE_SYSTEM_PYTHON) + " '" + script + "' '" + dxf.string() + "'",
                    &output) != 0) {
        ADD_FAILURE() << "ezdxf could not read " << dxf << ":\n" << output;
        return nlohmann::json::object();
    }
    return nlohmann::json::parse(output);
}

nlohmann::json read_svg(const fs::path& svg) {
    std::string output;
    const std::string script = std::string(ORVELLE_SOURCE_DIR) + "/tests/export/read_svg.py";
    if (run_command(std::string(ORVELLE_SYSTEM_PYTHON) + " '" + script + "' '" + svg.string() + "'",
                    &output) != 0) {
        ADD_FAILURE() << "svgelements could not read " << svg << ":\n" << output;
        return nlohmann::json::object();
    }
    return nlohmann::json::parse(output);
}

// The counts keep their -1 until the page has been loaded, so a failed step differs from a page
// with no matching pixel, which gives 0.
RenderedColours render_with_librecad(const fs::path& dxf) {
    RenderedColours colours;
    fs::path pdf = dxf;
    pdf.replace_extension(".pdf");
    std::string output;
    // -a fits the drawing to the page; the PDF is written beside the DXF.
    if (run_command("QT_QPA_PLATFORM=offscreen librecad dxf2pdf -a '" + dxf.string() + "'",
                    &output) != 0 ||
        !fs::exists(pdf)) {
        ADD_FAILURE() << "librecad dxf2pdf failed:\n" << output;
        return colours;
    }
    fs::path png_base = dxf;
    // pdftoppm adds .png itself, and -singlefile stops it from adding a page number, so plate.pdf
    // becomes plate.png.
    png_base.replace_extension("");
    if (run_command(
            "pdftoppm -r 60 -singlefile -png '" + pdf.string() + "' '" + png_base.string() + "'",
            &output) != 0) {
        ADD_FAILURE() << "pdftoppm failed:\n" << output;
        return colours;
    }
    const cv::Mat page = cv::imread(png_base.string() + ".png", cv::IMREAD_COLOR);
    if (page.empty()) {
        ADD_FAILURE() << "no rendered page";
        return colours;
    }
    colours = {0, 0, 0};
    for (int y = 0; y < page.rows; ++y) {
        for (int x = 0; x < page.cols; ++x) {
            const cv::Vec3b bgr = page.at<cv::Vec3b>(y, x);
            // OpenCV orders the channels blue, green, red. The three conditions exclude one
            // another, and a blended edge pixel such as red 200, green 150, blue 150 counts for
            // none.
            if (bgr[2] > 150 && bgr[1] < 100 && bgr[0] < 100) ++colours.red;
            if (bgr[1] > 150 && bgr[2] < 100 && bgr[0] < 100) ++colours.green;
            if (bgr[0] < 80 && bgr[1] < 80 && bgr[2] < 80) ++colours.dark;
        }
    }
    return colours;
}

std::vector<std::array<double, 4>> lines_on(const nlohmann::json& drawing,
                                            const std::string& layer) {
    std::vector<std::array<double, 4>> lines;
    for (const auto& e : drawing.at("entities")) {
        if (e.at("type") == "LINE" && e.at("layer") == layer) {
            // Keeps x and y only; any third coordinate is dropped.
            lines.push_back({e.at("start")[0].get<double>(), e.at("start")[1].get<double>(),
                             e.at("end")[0].get<double>(), e.at("end")[1].get<double>()});
        }
    }
    return lines;
}

}  // namespace orvelle::testing
