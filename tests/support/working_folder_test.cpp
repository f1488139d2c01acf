/*
 * Checks that working_folder_in builds the program's folders below the home folder it is given,
 * and that all() lists them in a fixed order.
 */
#include "support/working_folder.h"

#include <gtest/gtest.h>

namespace orvelle {
namespace {

TEST(WorkingFolder, LiesInDocumentsOfTheHomeFolder) {
    const WorkingFolder folder = working_folder_in("/home/maker");
    EXPECT_EQ(folder.base_dir, "/home/maker/Documents/Orvelle");
    // The comparison includes the order: the base folder stands before the folders inside it.
    const std::vector<std::filesystem::path> expected = {
        "/home/maker/Documents/Orvelle",
        "/home/maker/Documents/Orvelle/captured_images",
        "/home/maker/Documents/Orvelle/calibration_images",
        "/home/maker/Documents/Orvelle/processed_images",
        "/home/maker/Documents/Orvelle/dxf_output",
        "/home/maker/Documents/Orvelle/config",
    };
    EXPECT_EQ(folder.all(), expected);
}

}  // namespace
}  // namespace orvelle
