#pragma once

#include <filesystem>

namespace orvelle {

// The folder of the program's own files (the icon). A build tree and a
// Windows install keep it as resources/ beside the executable; a Linux
// install puts the executable in bin/ and the files in share/orvelle/ beside
// it. The first of these that exists wins; when neither does, the folder
// beside the executable is returned and the files are simply found missing.
std::filesystem::path resource_folder_for(const std::filesystem::path& executable_dir);

}  // namespace orvelle
