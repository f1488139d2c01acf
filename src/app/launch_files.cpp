/*
 * Reads the command line into a list of photos to import and a list of pictures to open, then
 * hands the names to the window's own commands. Parsing needs no window, so it can fail before one
 * exists.
 */
#include "app/launch_files.h"

#include <QCommandLineParser>

#include "app/camera_app.h"

namespace orvelle {

std::optional<LaunchFiles> parse_launch_files(const QStringList& arguments, QString* error) {
    QCommandLineParser parser;
    parser.setApplicationDescription("Orvelle: a part's outline from a photograph.");
    const QCommandLineOption import_option(
        "import", "Imports PHOTO (as the camera took it) through the capture corrections.",
        "PHOTO");
    parser.addOption(import_option);
    parser.addPositionalArgument("pictures", "Opens corrected pictures as they are.",
                                 "[PICTURE...]");
    // parse() returns false on an unknown option, where process() would end the program. The
    // caller may pass a null error.
    if (!parser.parse(arguments)) {
        if (error) *error = parser.errorText();
        return std::nullopt;
    }
    LaunchFiles files;
    files.imports = parser.values(import_option);
    files.opens = parser.positionalArguments();
    return files;
}

void open_launch_files(CameraApp& app, const LaunchFiles& files) {
    for (const QString& photo : files.imports) app.import_photo_file(photo);
    for (const QString& picture : files.opens) app.open_image_file(picture);
}

}  // namespace orvelle
