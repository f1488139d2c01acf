#pragma once

#include <filesystem>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orvelle {

struct PictureHistory;

// One step of the correction chain. Like a raw developer's module, a stage
// carries everything its step means: the picture it makes, the size of that
// picture, where points go through it both ways, what it adds to the capture
// history and why a picture cannot go through it. The chain is a list of
// stages (correction_stages), and running, point mapping, the history and
// the frame-size check all walk that list, so a new step is one class.
// How each stage checks its stored model is a static member of its class,
// read by broken_correction.
class CorrectionStage {
  public:
    virtual ~CorrectionStage() = default;

    // The stage's picture of `picture`; throws when it cannot take it.
    virtual cv::Mat apply(cv::Mat picture) const = 0;
    // The size of that picture for an input of `input`.
    virtual cv::Size output_size(cv::Size input) const = 0;
    // Why an input of `input`, made from a camera frame of `frame`, cannot
    // go through: the text names both sizes. Nothing when it can.
    virtual std::optional<std::string> size_problem(cv::Size input, cv::Size frame) const = 0;

    // Where points of an input of `input` land in the output, and back.
    virtual void forward(std::vector<cv::Point2d>& points, cv::Size input) const = 0;
    virtual void backward(std::vector<cv::Point2d>& points, cv::Size input) const = 0;

    // Marks the stage in the history of a picture it made.
    virtual void note(PictureHistory& history) const = 0;

    // --- a stage that reads only part of its input (see correct_capture) ---

    // Whether apply_region can make just a rectangle of the output.
    virtual bool gives_region() const { return false; }
    // The rectangle `region` of the output of `picture` (size_problem has
    // been checked).
    virtual cv::Mat apply_region(const cv::Mat& picture, cv::Rect region) const;
    // Whether apply_part can work from part of the input.
    virtual bool takes_part() const { return false; }
    // The rectangle of an input of `input` that apply_part needs.
    virtual cv::Rect reads(cv::Size input) const { return {cv::Point(), input}; }
    // The whole output from `part`, the input's pixels from `corner` on.
    virtual cv::Mat apply_part(const cv::Mat& part, cv::Point corner) const;
};

// A stage's stored model that was found but could not be loaded: what it
// is, the file that holds it and what is wrong with it.
struct StoredModelProblem {
    const char* what;
    std::filesystem::path file;
    std::string reason;
};

// "640 x 480", as the stages' texts give sizes.
std::string size_text(cv::Size size);

}  // namespace orvelle
