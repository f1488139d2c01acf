#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace orvelle {

// A value that several controls show and change: a change made in code or
// through one control reaches every bound control at once.
template <typename T>
class ToolkitVariable {
  public:
    explicit ToolkitVariable(T initial = T{}) : value_(std::move(initial)) {}

    const T& get() const { return value_; }

    void set(const T& value) {
        if (value_ == value) return;
        value_ = value;
        for (const auto& listener : listeners_) listener(value_);
    }

    // Called after every change; bound controls update themselves here.
    void on_change(std::function<void(const T&)> listener) {
        listeners_.push_back(std::move(listener));
    }

  private:
    T value_;
    std::vector<std::function<void(const T&)>> listeners_;
};

}  // namespace orvelle
