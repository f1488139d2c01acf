#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orvelle {

// The element types our array files hold, always little-endian.
enum class NpyType {
    float32,  // '<f4'
    float64,  // '<f8'
};

std::size_t npy_element_size(NpyType type);
const char* npy_descr(NpyType type);

// One array read from an archive: raw elements in row-major order.
struct NpyArray {
    NpyType type = NpyType::float64;
    std::vector<std::size_t> shape;  // empty: a single value
    std::vector<std::byte> data;

    std::size_t element_count() const;
};

// One array to write; `data` must hold exactly the elements the shape asks for.
struct NpzMember {
    std::string name;  // without ".npy"
    NpyType type = NpyType::float64;
    std::vector<std::size_t> shape;
    std::span<const std::byte> data;
};

// The NPY version 1.0 header (magic, version, length, padded dictionary) for
// an array of that type and shape in C order.
std::string npy_header(NpyType type, const std::vector<std::size_t>& shape);

// Writes a ZIP archive of stored (uncompressed) NPY members, in the given
// order, the way numpy's savez names them ("{name}.npy"). The archive is
// written beside `path` and renamed over it, so a failed write leaves the
// previous file intact. Throws std::runtime_error on failure.
void write_npz(const std::filesystem::path& path, const std::vector<NpzMember>& members);

// Reads archives as untrusted input: every header field, the element type,
// the byte order and the data length are checked before any element buffer
// is allocated, and the buffer grows only with the data that has arrived. Every fault is a
// std::runtime_error with a readable message.
class NpzReader {
  public:
    explicit NpzReader(const std::filesystem::path& path);
    ~NpzReader();
    NpzReader(const NpzReader&) = delete;
    NpzReader& operator=(const NpzReader&) = delete;

    // Whether the archive holds a member "{name}.npy".
    bool contains(const std::string& name) const;
    // The member "{name}.npy", which must hold elements of `expected` type
    // and no more than `max_elements` of them.
    NpyArray read(const std::string& name, NpyType expected,
                  std::uint64_t max_elements = std::numeric_limits<std::uint64_t>::max());

  private:
    struct Archive;
    std::unique_ptr<Archive> archive_;
};

}  // namespace orvelle
