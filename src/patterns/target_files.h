#pragma once

#include <filesystem>
#include <string>

namespace orvelle {

// The printable targets, by the names the window's menu and the command line
// use for them.
enum class TargetKind { checkerboard, charuco, perspective };

// The file name a target is saved under: calibration_pattern_{paper}.pdf,
// charuco_pattern_{paper}.pdf or perspective_calibration_pattern.pdf (the
// perspective target exists on tabloid paper only).
std::string target_file_name(TargetKind kind, const std::string& paper_size);

// Writes the target's PDF to `file`. Throws std::runtime_error on failure.
void write_target(TargetKind kind, const std::string& paper_size,
                  const std::filesystem::path& file);

}  // namespace orvelle
