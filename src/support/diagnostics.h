#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace orvelle {

// One diagnostic line on standard output, flushed at once so it shows even
// when the program ends or hangs right after.
void print_line(const std::string& line);

// Where diagnostic lines go from now on. The command line sends them to
// standard error so that its own output (JSON, reports) stays clean.
void send_diagnostics_to(std::FILE* stream);

// While one lives on a thread, the diagnostic lines that thread prints (and
// the lines given to hold_line there) are kept in it, in order, instead of
// printed: jobs running side by side can then show each job's lines
// together, in the order the jobs were given.
class HeldLines {
  public:
    HeldLines();
    ~HeldLines();
    HeldLines(const HeldLines&) = delete;
    HeldLines& operator=(const HeldLines&) = delete;

    // The lines kept so far, which are no longer kept here.
    std::vector<std::string> take();

  private:
    friend bool hold_line(const std::string& line);
    std::vector<std::string> lines_;
    HeldLines* outer_;
};

// Keeps `line` in the innermost HeldLines of this thread; false, keeping
// nothing, when there is none and the line is to be printed.
bool hold_line(const std::string& line);

}  // namespace orvelle
