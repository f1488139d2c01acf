// `trace` over many photos at once: the shop's photos, corrected by a lens
// and a perspective calibrated on the command line, traced side by side and
// one call each, with failing photos among them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "cli_run.h"
#include "fakes/temp_home.h"
#include "shop_photos.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;

class BatchTrace : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { shop_ = new bench::ShopPhotos(bench::shop_photos({})); }
    static void TearDownTestSuite() {
        delete shop_;
        shop_ = nullptr;
    }
    static const bench::ShopPhotos& shop() { return *shop_; }

    TempDir home;
    fs::path config() const { return home.path() / "config"; }
    fs::path photos() const { return home.path() / "photos"; }

    QString write_photo(const fs::path& name, const cv::Mat& image) const {
        fs::create_directories((photos() / name).parent_path());
        EXPECT_TRUE(cv::imwrite((photos() / name).string(), image));
        return q(photos() / name);
    }

    CliRun cli(QStringList arguments) const {
        arguments.prepend(q(config()));
        arguments.prepend("--config");
        return run_cli(arguments, home.path());
    }

    // The lens from the board photos and the perspective from the printed
    // target, as a user sets them up on the command line.
    void calibrate() {
        ASSERT_FALSE(shop().target.empty()) << "poppler could not render the printed target";
        fs::create_directories(config());
        QStringList lens = {"lens"};
        for (std::size_t k = 0; k < shop().boards.size(); ++k)
            lens << write_photo("board_" + std::to_string(k) + ".png", shop().boards[k]);
        const CliRun calibrated = cli(lens);
        ASSERT_EQ(calibrated.status, 0) << calibrated.err;
        const CliRun perspective = cli({"perspective", "--find-corners", "--size", "16x10",
                                        write_photo("target.png", shop().target)});
        ASSERT_EQ(perspective.status, 0) << perspective.err;
    }

    // Photos of the parts as a shop would bring them: with other noise,
    // mirrored, brighter, of another size (refused by the lens), one that
    // is not there, and two of the same name.
    QStringList photo_set() const {
        const cv::Mat& parts = shop().parts;
        const auto noisy = [&parts](int seed) {
            cv::Mat noise(parts.size(), CV_16SC3);
            cv::RNG rng(seed);
            rng.fill(noise, cv::RNG::NORMAL, 0, 3);
            cv::Mat out;
            cv::add(parts, noise, out, cv::noArray(), CV_8UC3);
            return out;
        };
        cv::Mat mirrored, brighter, smaller;
        cv::flip(parts, mirrored, 1);
        parts.convertTo(brighter, -1, 1.0, 12);
        cv::resize(parts, smaller, cv::Size(), 0.8, 0.8, cv::INTER_AREA);
        return {write_photo("a.png", parts),
                write_photo("b.png", noisy(1)),
                write_photo("smaller.png", smaller),
                write_photo("c.png", mirrored),
                q(photos() / "missing.png"),
                write_photo("d.png", brighter),
                write_photo(fs::path("second") / "a.png", noisy(2))};
    }

  private:
    static bench::ShopPhotos* shop_;
};

bench::ShopPhotos* BatchTrace::shop_ = nullptr;

// The JSON entries of a run by photo, without the drawing's folder.
std::map<std::string, nlohmann::json> entries_by_photo(const CliRun& run) {
    std::map<std::string, nlohmann::json> entries;
    for (nlohmann::json entry : nlohmann::json::parse(run.out)) {
        entry.erase("drawing");
        entries[entry.at("photo").get<std::string>()] = entry;
    }
    return entries;
}

// Traced side by side or one after the other, the photos give the drawings
// (byte for byte), the figures and the messages that one call per photo
// gives, in the order the photos were named, and the failures fail the
// run as they would have alone.
TEST_F(BatchTrace, GivesWhatOneCallPerPhotoGivesInTheirOrder) {
    ASSERT_NO_FATAL_FAILURE(calibrate());
    const QStringList set = photo_set();
    std::map<int, CliRun> runs;
    for (const int jobs : {1, 3}) {
        const fs::path out = home.path() / ("jobs_" + std::to_string(jobs));
        QStringList arguments = {"trace", "--fixed-metadata", "--json", "--jobs",
                                 QString::number(jobs)};
        arguments << set << "-o" << q(out);
        runs[jobs] = cli(arguments);
        EXPECT_EQ(runs[jobs].status, 1) << runs[jobs].err;
    }
    const CliRun& one = runs[1];
    const CliRun& three = runs[3];
    EXPECT_EQ(three.err, one.err);
    EXPECT_EQ(three.out, [&] {
        std::string text = one.out;
        const std::string from = (home.path() / "jobs_1").string();
        const std::string to = (home.path() / "jobs_3").string();
        for (std::size_t at; (at = text.find(from)) != std::string::npos;)
            text.replace(at, from.size(), to);
        return text;
    }());
    // Not a terminal: no progress, only the photos' own lines.
    EXPECT_EQ(three.err.find("done in"), std::string::npos) << three.err;
    EXPECT_NE(three.err.find("missing.png"), std::string::npos) << three.err;
    EXPECT_NE(three.err.find("smaller.png"), std::string::npos) << three.err;

    const nlohmann::json report = nlohmann::json::parse(three.out);
    ASSERT_EQ(report.size(), 5u);
    const std::vector<std::string> order = {"a.png", "b.png", "c.png", "d.png", "a.png"};
    const std::vector<std::string> names = {"a.dxf", "b.dxf", "c.dxf", "d.dxf", "a_2.dxf"};
    for (std::size_t i = 0; i < report.size(); ++i) {
        EXPECT_EQ(fs::path(report[i].at("photo").get<std::string>()).filename(), order[i]);
        EXPECT_EQ(fs::path(report[i].at("drawing").get<std::string>()).filename(), names[i]);
        EXPECT_GE(report[i].at("dimensions").at("parts").size(), 3u);
    }

    // One call per photo, each into a drawing of the name the batch gave it.
    const std::map<std::string, nlohmann::json> batch = entries_by_photo(three);
    const fs::path singles = home.path() / "singles";
    for (std::size_t i = 0; i < report.size(); ++i) {
        const std::string photo = report[i].at("photo");
        const fs::path name = fs::path(report[i].at("drawing").get<std::string>()).filename();
        fs::create_directories(singles / std::to_string(i));
        const CliRun single =
            cli({"trace", "--fixed-metadata", "--json", QString::fromStdString(photo), "-o",
                 q(singles / std::to_string(i) / name)});
        ASSERT_EQ(single.status, 0) << single.err;
        const auto alone = entries_by_photo(single);
        EXPECT_EQ(alone.at(photo), batch.at(photo)) << photo;
        EXPECT_TRUE(read_file(singles / std::to_string(i) / name) ==
                    read_file(report[i].at("drawing").get<std::string>()))
            << photo;
        EXPECT_TRUE(read_file(home.path() / "jobs_1" / name) ==
                    read_file(report[i].at("drawing").get<std::string>()))
            << photo;
    }
}

// On a terminal the run shows how far it got, how long it took and its rate.
TEST_F(BatchTrace, ShowsItsProgressOnATerminal) {
    const fs::path script = "/usr/bin/script";
    if (!fs::exists(script)) GTEST_SKIP() << "no script(1) to give the run a terminal";
    ASSERT_NO_FATAL_FAILURE(calibrate());
    const QString a = write_photo("a.png", shop().parts);
    const QString b = write_photo("b.png", shop().parts);
    const std::string command = "'" + std::string(ORVELLE_CLI) + "' --config '" +
                                config().string() + "' trace '" + a.toStdString() + "' '" +
                                b.toStdString() + "' -o '" + (home.path() / "out").string() + "'";
    const CliRun run =
        run_program(QString::fromStdString(script.string()),
                    {"-qec", QString::fromStdString(command), "/dev/null"}, home.path());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Photo 2 of 2 done in"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::is_regular_file(home.path() / "out" / "b.dxf"));
}

TEST_F(BatchTrace, RefusesAJobCountItCannotUse) {
    fs::create_directories(config());
    const QString a = write_photo("a.png", cv::Mat(60, 80, CV_8UC3, cv::Scalar::all(200)));
    for (const char* jobs : {"0", "65", "1.5", "many"}) {
        const CliRun run = cli({"trace", a, a, "-o", q(home.path() / "out"), "--jobs", jobs});
        EXPECT_EQ(run.status, 2) << jobs;
        EXPECT_NE(run.err.find("--jobs needs a whole number from 1 to 64"), std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(home.path() / "out"));
    }
}

}  // namespace
}  // namespace orvelle::testing
