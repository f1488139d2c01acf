#pragma once

#include <filesystem>
#include <string>

namespace orvelle::testing {

// A fresh temporary folder, removed again at the end of the test.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Points HOME (and the program's home folder) at a fresh temporary folder for
// the life of the object, so the working folder is created inside it.
class TempHome {
  public:
    TempHome();
    ~TempHome();
    const std::filesystem::path& path() const { return dir_.path(); }

  private:
    TempDir dir_;
    std::string old_home_;
    bool had_home_ = false;
};

// Reads a whole file; empty when missing.
std::string read_file(const std::filesystem::path& path);

// Runs a command and returns its exit code; its standard output and error go
// to `output`. For cross-checks with independent readers.
int run_command(const std::string& command, std::string* output = nullptr);

// Captures what the code under test prints on standard output.
class StdoutCapture {
  public:
    StdoutCapture();
    ~StdoutCapture();
    // Everything printed since construction (or the last take).
    std::string take();

  private:
    int saved_fd_ = -1;
    std::filesystem::path file_;
    long long consumed_ = 0;
};

}  // namespace orvelle::testing
