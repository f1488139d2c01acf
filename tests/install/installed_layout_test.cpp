// Installs the build tree into a temporary prefix and checks that what lands
// there works together: the program finds its resources, the desktop entry
// names an installed program and an installed icon, the theme icons are the
// program's icon at their sizes.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "fakes/temp_home.h"
#include "support/resource_folder.h"

namespace orvelle {
namespace {

namespace fs = std::filesystem;

const int kThemeSizes[] = {16, 32, 48, 64, 128, 256};

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// One install for the whole suite: it copies the programs, so once is enough.
class InstalledLayout : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        prefix_dir = std::make_unique<testing::TempDir>();
        install_exit_code = testing::run_command(std::string("'") + ORVELLE_CMAKE_COMMAND +
                                                     "' --install " + quoted(ORVELLE_BINARY_DIR) +
                                                     " --prefix " + quoted(prefix_dir->path()),
                                                 &install_output);
    }
    static void TearDownTestSuite() { prefix_dir.reset(); }

    void SetUp() override { ASSERT_EQ(install_exit_code, 0) << install_output; }

    static fs::path prefix() { return prefix_dir->path(); }

    static inline std::unique_ptr<testing::TempDir> prefix_dir;
    static inline int install_exit_code = -1;
    static inline std::string install_output;
};

// Key=value lines of the [Desktop Entry] group.
std::map<std::string, std::string> desktop_entry_keys(const fs::path& file) {
    std::map<std::string, std::string> keys;
    std::ifstream in(file);
    std::string line;
    bool in_entry = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[') {
            in_entry = line == "[Desktop Entry]";
        } else if (in_entry && line.find('=') != std::string::npos) {
            const size_t eq = line.find('=');
            keys[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return keys;
}

TEST_F(InstalledLayout, ProgramsAreInstalledAsExecutables) {
    std::vector<std::string> programs = {"orvelle"};
    if (ORVELLE_HAS_CLI) programs.push_back("orvelle-cli");
    for (const std::string& program : programs) {
        const fs::path file = prefix() / "bin" / program;
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_NE(fs::status(file).permissions() & fs::perms::owner_exec, fs::perms::none) << file;
    }
}

TEST_F(InstalledLayout, InstalledProgramFindsItsResources) {
    const fs::path found = resource_folder_for(prefix() / "bin");

    EXPECT_EQ(found.lexically_normal(), (prefix() / "share" / "orvelle").lexically_normal());
    EXPECT_EQ(testing::read_file(found / "icon.ico"),
              testing::read_file(fs::path(ORVELLE_SOURCE_DIR) / "resources" / "icon.ico"));
    // Files only the build uses stay out of the program's folder.
    for (const auto& entry : fs::directory_iterator(found)) {
        const std::string extension = entry.path().extension().string();
        EXPECT_NE(extension, ".rc") << entry.path();
        EXPECT_NE(extension, ".desktop") << entry.path();
    }
}

TEST_F(InstalledLayout, DesktopEntryStartsAnInstalledProgramWithAnInstalledIcon) {
    const fs::path entry = prefix() / "share" / "applications" / "orvelle.desktop";
    ASSERT_TRUE(fs::is_regular_file(entry));
    auto keys = desktop_entry_keys(entry);

    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Name"], "Orvelle");
    EXPECT_EQ(keys["Categories"], "Graphics;Engineering;");
    ASSERT_FALSE(keys["Exec"].empty());
    // The program, then the field code that hands it the files a file manager opens with it.
    const std::string exec = keys["Exec"];
    const std::string program = exec.substr(0, exec.find(' '));
    EXPECT_TRUE(fs::is_regular_file(prefix() / "bin" / program))
        << "Exec=" << exec << " is not an installed program";
    EXPECT_EQ(exec, program + " %F");
    ASSERT_FALSE(keys["Icon"].empty());
    for (int size : kThemeSizes) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_TRUE(fs::is_regular_file(prefix() / "share" / "icons" / "hicolor" / folder / "apps" /
                                        (keys["Icon"] + ".png")))
            << "Icon=" << keys["Icon"] << " has no " << folder << " theme icon";
    }

    std::string output;
    if (testing::run_command("command -v desktop-file-validate >/dev/null") != 0) {
        GTEST_SKIP() << "desktop-file-validate is not installed";
    }
    EXPECT_EQ(testing::run_command("desktop-file-validate " + quoted(entry), &output), 0) << output;
    EXPECT_EQ(output, "");  // no warnings or hints either
}

// The launcher shows the picture that the windows carry: every size that
// icon.ico holds is the same image in the theme.
TEST_F(InstalledLayout, ThemeIconsAreTheWindowIconAtTheirSizes) {
    std::map<int, QImage> ico_frames;
    QImageReader ico(QString::fromStdString(ORVELLE_SOURCE_DIR "/resources/icon.ico"));
    for (int i = 0; i < ico.imageCount(); ++i) {
        ASSERT_TRUE(ico.jumpToImage(i));
        const QImage frame = ico.read();
        ASSERT_FALSE(frame.isNull()) << ico.errorString().toStdString();
        ico_frames[frame.width()] = frame.convertToFormat(QImage::Format_ARGB32);
    }
    ASSERT_GE(ico_frames.size(), 3u);

    int compared = 0;
    for (int size : kThemeSizes) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const fs::path file =
            prefix() / "share" / "icons" / "hicolor" / folder / "apps" / "orvelle.png";
        const QImage image(QString::fromStdString(file.string()));
        ASSERT_FALSE(image.isNull()) << file;
        EXPECT_EQ(image.width(), size) << file;
        EXPECT_EQ(image.height(), size) << file;
        EXPECT_TRUE(image.hasAlphaChannel()) << file;  // rounded corners stay see-through
        if (ico_frames.count(size)) {
            EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32), ico_frames[size]) << file;
            ++compared;
        }
    }
    EXPECT_EQ(compared, static_cast<int>(ico_frames.size()));
}

}  // namespace
}  // namespace orvelle
