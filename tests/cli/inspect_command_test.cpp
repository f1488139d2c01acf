// orvelle-cli inspect on rendered photos of cut plates against drawings
// written by ezdxf: exit codes, JSON, the CSV table and the PDF report.
#include <gtest/gtest.h>

#include <QStringList>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <string>

#include "../inspect/cut_parts.h"
#include "../inspect/reference_files.h"
#include "cli_run.h"
#include "fakes/temp_home.h"
#include "settings/settings_record.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Renders pictures of a plate with a known defect or none, runs the inspect command on them in a
// temporary home and checks the outcome. The fixture writes settings with the same scale the
// pictures are drawn at, so it must be set up before a run. Each test then makes photos and a
// drawing, passes them to the command and reads its status and JSON. In the batch test the JSON is
// the yardstick: the CSV cells and the text of the PDF must carry the same figures.
std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes report.txt beside the PDF and returns its content. The paths stand in single quotes for
// the shell, so they must not contain one themselves. A failed conversion is recorded but doesn't
// stop the test, since a function that returns a value can't use ASSERT.
std::string pdf_text(const fs::path& pdf) {
    const fs::path text = pdf.parent_path() / "report.txt";
    const std::string command = "pdftotext -layout '" + pdf.string() + "' '" + text.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return read_text(text);
}

// Splits at every comma and knows no quoting. An empty line gives a row without cells, and an
// empty last cell is dropped: "a,,b" gives three cells, "a,b," only two.
std::vector<std::vector<std::string>> csv_cells(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

class InspectCommand : public ::testing::Test {
  protected:
    TempHome home;
    // At this scale a tolerance of 0.005 inch is 0.8 of a pixel.
    static constexpr double kPpi = 160;
    fs::path config() const { return home.path() / "config"; }
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so no test gets as far as
        // writing a drawing without ezdxf.
        if (!have_ezdxf()) GTEST_SKIP() << "ezdxf is not installed";
        fs::create_directories(config());
        SettingsRecord record = settings_defaults();
        record.pixels_per_inch = kPpi;
        write_settings_record(config() / "user_settings.json", record);
    }
    fs::path photo(const std::string& name, Defect defect, const Placement& placement) const {
        const fs::path file = home.path() / name;
        EXPECT_TRUE(
            cv::imwrite(file.string(), plate_photo(cut_plate(defect), placement, kPpi, {8, 6})));
        return file;
    }
    // Puts --config before the command's name and the caller's arguments after it, so tests give
    // only what belongs to inspect.
    CliRun inspect(const QStringList& arguments) const {
        return run_cli(QStringList{"--config", q(config()), "inspect", "--as-captured"} + arguments,
                       home.path());
    }
};

// Finds a feature by kind and nominal diameter, in the drawing's unit; the first match wins. The
// result refers into the part, which must outlive it. Features without a nominal diameter are
// passed over, as at() would throw on them. No match throws, which fails the test.
const Json& feature_named(const Json& part, const std::string& kind, double nominal_diameter) {
    for (const Json& f : part.at("features")) {
        if (f.at("kind") == kind && f.contains("nominal_diameter") &&
            std::abs(f.at("nominal_diameter").get<double>() - nominal_diameter) < 1e-3)
            return f;
    }
    throw std::runtime_error("no such feature");
}

TEST_F(InspectCommand, BatchGatesOnTheFailingPartAndReportsAgree) {
    const fs::path reference = write_reference(home.path(), "polyline_mm");
    const fs::path good = photo("good.png", Defect::none, {-63, {4, 3}, true});
    const fs::path bad = photo("bad.png", Defect::hole_oversize, {28, {4, 3}, false});
    const fs::path pdf = home.path() / "report.pdf";
    const fs::path csv = home.path() / "table.csv";
    // The drawing is in millimetres, so the tolerance names its own unit: 0.005 inch is 0.127 mm.
    const CliRun run = inspect({q(good), q(bad), "--reference", q(reference), "--tolerance",
                                "0.005in", "--json", "-o", q(pdf), "--csv", q(csv)});
    ASSERT_EQ(run.status, 3) << run.err;
    const Json report = Json::parse(run.out);
    // Must stop the test on a wrong count, because indexing a constant array past its end is
    // undefined.
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report[0].at("verdict"), "pass");
    EXPECT_EQ(report[0].at("face_down"), true);
    EXPECT_EQ(report[1].at("verdict"), "fail");
    EXPECT_EQ(report[0].at("unit"), "mm");
    // Figures in the drawing's unit: the small hole 12.7 mm grew 0.3 mm.
    const Json& hole = feature_named(report[1], "hole", 12.7);
    EXPECT_EQ(hole.at("verdict"), "fail");
    // The defect size is in inches and is converted to the drawing's millimetres. The measurement
    // may miss it by 0.0508 mm, well below the growth itself.
    EXPECT_NEAR(hole.at("diameter_deviation").get<double>(), kDefectSize * 25.4, 0.002 * 25.4);
    EXPECT_EQ(feature_named(report[1], "hole", 19.05).at("verdict"), "pass");

    // The table: a header, then one row per feature with plain numbers, the
    // same as the JSON's.
    const auto rows = csv_cells(read_text(csv));
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "date");
    const std::size_t features = report[0].at("features").size() + report[1].at("features").size();
    EXPECT_EQ(rows.size(), 1 + features);
    bool hole_row = false;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        // A comma inside a cell would be split by csv_cells and show up here as a row wider than
        // the header.
        ASSERT_EQ(rows[r].size(), rows[0].size());
        std::size_t used = 0;
        // stod stops quietly at the first character that isn't part of a number, so the count it
        // used must cover the whole cell: "0.3mm" would use 3 of 5.
        EXPECT_NO_THROW(std::stod(rows[r][8], &used)) << rows[r][8];
        EXPECT_EQ(used, rows[r][8].size());
        // Both parts are measured against the same drawing, so the feature's name alone doesn't
        // tell their rows apart.
        if (rows[r][1] == bad.string() && rows[r][5] == hole.at("name")) {
            hole_row = true;
            EXPECT_DOUBLE_EQ(std::stod(rows[r][8]), hole.at("deviation").get<double>());
            EXPECT_EQ(rows[r][7], "fail");
        }
    }
    // Without this the loop would also pass if no row matched.
    EXPECT_TRUE(hole_row);
    // A second batch adds its rows under the same header.
    const CliRun again =
        inspect({q(good), "--reference", q(reference), "--tolerance", "0.127", "--csv", q(csv)});
    // The bare 0.127 is read in the drawing's millimetres, the same limit as 0.005in before.
    EXPECT_EQ(again.status, 0) << again.err;
    const auto more = csv_cells(read_text(csv));
    EXPECT_EQ(more.size(), rows.size() + report[0].at("features").size());
    std::size_t headers = 0;
    for (const auto& row : more) headers += !row.empty() && row[0] == "date" ? 1 : 0;
    EXPECT_EQ(headers, 1u);

    // The customer's PDF, read by poppler, says the same.
    const std::string text = pdf_text(pdf);
    EXPECT_NE(text.find("Inspection report"), std::string::npos);
    EXPECT_NE(text.find("PASS"), std::string::npos);
    EXPECT_NE(text.find("FAIL"), std::string::npos);
    EXPECT_NE(text.find("bad.png"), std::string::npos);
    EXPECT_NE(text.find("uncertainty"), std::string::npos);
    char figure[32];
    // The report prints four decimals, so the JSON figure is rounded the same way before the
    // search.
    std::snprintf(figure, sizeof figure, "%.4f", hole.at("deviation").get<double>());
    EXPECT_NE(text.find(figure), std::string::npos) << figure << "\n" << text;
}

TEST_F(InspectCommand, ExitStatusSaysPassMarginalOrMismatch) {
    const fs::path reference = write_reference(home.path(), "block");
    const fs::path good = photo("good.png", Defect::none, {75, {4, 3}, false});
    const fs::path bad = photo("bad.png", Defect::hole_oversize, {-30, {4, 3}, true});
    EXPECT_EQ(inspect({q(good), "--reference", q(reference), "--tolerance", "0.005"}).status, 0);

    // Within the hole tolerance by half the uncertainty: marginal.
    const CliRun first =
        inspect({q(bad), "--reference", q(reference), "--tolerance", "0.005", "--json"});
    ASSERT_EQ(first.status, 3) << first.err;
    const Json part = Json::parse(first.out).at(0);
    const double deviation = feature_named(part, "hole", 0.5).at("deviation").get<double>();
    const double uncertainty = part.at("uncertainty").get<double>();
    // With no uncertainty there would be no marginal band to aim at.
    ASSERT_GT(uncertainty, 0.0);
    // With a deviation of 0.012 and an uncertainty of 0.002 the limit becomes 0.013: the deviation
    // is inside, but 0.014 would not be.
    const std::string tolerance = std::to_string(deviation + uncertainty / 2);
    const CliRun marginal =
        inspect({q(bad), "--reference", q(reference), "--tolerance", "0.005", "--hole-tolerance",
                 QString::fromStdString(tolerance), "--json"});
    EXPECT_EQ(marginal.status, 4) << marginal.err;
    EXPECT_EQ(Json::parse(marginal.out).at(0).at("verdict"), "marginal");

    // A plate whose large hole was never cut is not this drawing's part.
    cv::Mat picture;
    {
        CutPlate plate = cut_plate(Defect::none);
        // Relies on cut_plate putting the large hole last.
        plate.loops.pop_back();
        picture = plate_photo(plate, {10, {4, 3}, false}, kPpi, {8, 6});
    }
    const fs::path blank = home.path() / "blank.png";
    ASSERT_TRUE(cv::imwrite(blank.string(), picture));
    const CliRun other =
        inspect({q(blank), "--reference", q(reference), "--tolerance", "0.005", "--json"});
    EXPECT_EQ(other.status, 3) << other.err;
    // The status is 3 for a failed part too; only the verdict tells the two apart.
    EXPECT_EQ(Json::parse(other.out).at(0).at("verdict"), "does not match");

    // Laid on the bottom edge and the large hole instead of fitted.
    const CliRun datum = inspect({q(good), "--reference", q(reference), "--tolerance", "0.005",
                                  "--datum", "edge 1, hole 1", "--json"});
    EXPECT_EQ(datum.status, 0) << datum.err;
    const Json laid = Json::parse(datum.out).at(0);
    EXPECT_EQ(laid.at("fit"), "datum");
    EXPECT_EQ(laid.at("datums"), Json::array({"edge 1", "hole 1"}));
    const CliRun unknown = inspect(
        {q(good), "--reference", q(reference), "--tolerance", "0.005", "--datum", "hole 9"});
    // A datum that can't be found ends with 1, like a missing file, not with 2 like a wrong
    // option.
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("hole 9"), std::string::npos) << unknown.err;
}

TEST_F(InspectCommand, UnusableInputsAreErrorsOrWrongUsage) {
    const fs::path good = photo("good.png", Defect::none, {0, {4, 3}, false});
    const fs::path reference = write_reference(home.path(), "lines_arcs");
    // Leaving out the tolerance is wrong usage; no default steps in.
    EXPECT_EQ(inspect({q(good), "--reference", q(reference)}).status, 2);
    EXPECT_EQ(inspect({q(good), "--reference", q(reference), "--tolerance", "-1"}).status, 2);
    EXPECT_EQ(
        inspect({q(good), "--reference", q(reference), "--tolerance", "0.005", "--fit", "closest"})
            .status,
        2);
    // Reports never go over an input.
    const std::string photo_before = read_text(good);
    EXPECT_EQ(inspect({q(good), "--reference", q(reference), "--tolerance", "0.005", "-o", q(good)})
                  .status,
              2);
    EXPECT_EQ(inspect({q(good), "--reference", q(reference), "--tolerance", "0.005", "--csv",
                       q(reference)})
                  .status,
              2);
    // The status alone wouldn't show that the photo was left as it was, so its bytes are compared.
    EXPECT_EQ(read_text(good), photo_before);
    const CliRun missing =
        inspect({q(good), "--reference", q(home.path() / "none.dxf"), "--tolerance", "0.005"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.dxf"), std::string::npos) << missing.err;
    // A photo that cannot be read is an error even beside a passing part.
    const CliRun unreadable = inspect({q(good), q(home.path() / "no_photo.png"), "--reference",
                                       q(reference), "--tolerance", "0.005"});
    EXPECT_EQ(unreadable.status, 1) << unreadable.err;
}

}  // namespace
}  // namespace orvelle::testing
