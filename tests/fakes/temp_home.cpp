/*
 * Gives tests throwaway folders, a private HOME, shell commands with captured output and a record
 * of what was printed. The home fixture owns its folder as a member, so HOME is put back in the
 * destructor body before that folder is deleted. Output capture points file descriptor 1 at a
 * temporary file, which take() reads back through read_file. HOME and descriptor 1 belong to the
 * whole process, so overlapping fixtures must end in the reverse order of their creation.
 */
#include "fakes/temp_home.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "support/working_folder.h"

namespace orvelle::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    std::random_device random;
    path_ =
        fs::temp_directory_path() / ("orvelle_test_" + std::to_string(getpid()) + "_" +
                                     std::to_string(random()) + "_" + std::to_string(++counter));
    // An existing folder is no error here, so freshness rests on the name: process id, random
    // number and a counter within the process.
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them writable first.
    for (auto entry = fs::recursive_directory_iterator(path_, ignored);
         entry != fs::recursive_directory_iterator(); entry.increment(ignored)) {
        fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

TempHome::TempHome() {
    if (const char* home = std::getenv("HOME")) {
        old_home_ = home;
        had_home_ = true;
    }
    setenv("HOME", dir_.path().c_str(), 1);
    set_home_folder(dir_.path());
}

TempHome::~TempHome() {
    if (had_home_) {
        setenv("HOME", old_home_.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

int run_command(const std::string& command, std::string* output) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    std::array<char, 4096> buffer;
    std::string text;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) text.append(buffer.data(), n);
    const int status = pclose(pipe);
    if (output) *output = text;
    // An exit code of 3 comes back as 3; a command ended by a signal has none and gives -1, like a
    // failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

StdoutCapture::StdoutCapture() {
    // Text still buffered from before must reach the old output now, or it would be flushed into
    // the capture file later.
    std::fflush(stdout);
    static std::atomic<int> counter{0};
    file_ = fs::temp_directory_path() /
            ("orvelle_stdout_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
    saved_fd_ = dup(STDOUT_FILENO);
    const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

StdoutCapture::~StdoutCapture() {
    std::fflush(stdout);
    dup2(saved_fd_, STDOUT_FILENO);
    close(saved_fd_);
    std::error_code ignored;
    fs::remove(file_, ignored);
}

std::string StdoutCapture::take() {
    std::fflush(stdout);
    const std::string all = read_file(file_);
    // If 5 bytes were taken before and the file now holds 12, this returns bytes 5 to 11.
    std::string fresh = all.substr(static_cast<size_t>(std::min<long long>(consumed_, all.size())));
    consumed_ = static_cast<long long>(all.size());
    return fresh;
}

}  // namespace orvelle::testing
