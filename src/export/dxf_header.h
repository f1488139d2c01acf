#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "export/dxf_tags.h"

namespace orvelle::dxf {

struct HeaderVariable {
    std::string name;  // with the leading "$"
    Tags tags;
};

// The HEADER section: the variables of a new R2010 drawing in file order.
// Setting a variable keeps its position and group code.
class DxfHeader {
  public:
    // Every variable of the template with its default value.
    static DxfHeader r2010_template();

    bool has(std::string_view name) const;
    const Tags& get(std::string_view name) const;  // throws std::out_of_range

    void set(std::string_view name, int value);
    void set(std::string_view name, double value);
    void set(std::string_view name, std::string_view text);
    void set_handle(std::string_view name, Handle handle);
    // A point variable: its coordinates in order, as many as it has.
    void set_point(std::string_view name, const std::vector<double>& coordinates);

    // The variables inside the section: each name under group code 9,
    // followed by its value tags.
    void write(TagWriter& out) const;

  private:
    HeaderVariable& find(std::string_view name);
    void set_single(std::string_view name, Tag value);

    std::vector<HeaderVariable> variables_;
};

}  // namespace orvelle::dxf
