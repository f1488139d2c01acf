/*
 * Writes and reads ZIP archives of NPY arrays through libzip. write_npz checks member sizes,
 * builds the headers, lends libzip pointers to those headers and to the caller's data, and moves
 * the finished temporary archive over the target. NpzReader keeps one archive open for its
 * lifetime, and its read works inwards: entry sizes, preamble, header dictionary through
 * HeaderParser, shape, and only then the elements. Each step relies on the bounds set by the one
 * before, so their order matters. Both directions share checked_count and the element type
 * helpers.
 */
#include "support/npz.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "platform/regular_file.h"
#include "support/atomic_file.h"
#include "support/file_kind.h"

namespace orvelle {

namespace fs = std::filesystem;

// The elements are copied as they lie in memory.
static_assert(std::endian::native == std::endian::little, "NPY files are written little-endian");

namespace {

// The array has seven bytes because of the terminating zero, so comparisons and copies use
// kMagicSize, which leaves it out.
constexpr char kMagic[] = "\x93NUMPY";
constexpr std::size_t kMagicSize = 6;
// No header we accept is anywhere near this long; numpy itself refuses more.
constexpr std::size_t kMaxHeaderSize = 65535;
// Far above any camera's maps (a 16384 x 16384 float map is 1 GiB).
constexpr std::uint64_t kMaxArrayBytes = std::uint64_t{1} << 30;
// Deflate's longest run code turns 258 bytes from 2 bits: at most 1032 : 1.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

[[noreturn]] void fail(const std::string& member, const std::string& what) {
    throw std::runtime_error(member + ": " + what);
}

// Python's tuple notation: (3, 4), (5,) for one dimension and () for a single value. npy_header
// writes this text into files, so it is more than wording for error messages.
std::string shape_text(const std::vector<std::size_t>& shape) {
    std::string text = "(";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(shape[i]);
    }
    if (shape.size() == 1) text += ",";
    return text + ")";
}

// --- header dictionary ---------------------------------------------------

struct NpyHeaderFields {
    // Kept as written in the file, for example <f4. The parser accepts any short text here, and
    // NpzReader::read decides through type_of whether it is supported.
    std::string descr;
    bool fortran_order = false;
    std::vector<std::size_t> shape;
};

// A strict reader of the one Python literal numpy writes as NPY header:
// {'descr': '<f4', 'fortran_order': False, 'shape': (3000, 4000), }
class HeaderParser {
  public:
    // Only a view of the text is kept, so the string behind it must outlive the parser. The member
    // name serves error messages alone.
    HeaderParser(std::string_view text, std::string member)
        : text_(text), member_(std::move(member)) {}

    // Accepts the three keys in any order, each exactly once, with an optional comma after the
    // last value. After a comma the loop starts again and may find the closing brace at once,
    // which is how numpy's ", }" ending passes.
    NpyHeaderFields parse() {
        NpyHeaderFields fields;
        bool have_descr = false, have_order = false, have_shape = false;
        skip_space();
        expect('{');
        for (;;) {
            skip_space();
            if (peek() == '}') break;
            const std::string key = quoted();
            skip_space();
            expect(':');
            skip_space();
            // The have_ flags send a second occurrence of a key to the error branch, so a later
            // value cannot silently replace an earlier one.
            if (key == "descr" && !have_descr) {
                fields.descr = quoted();
                have_descr = true;
            } else if (key == "fortran_order" && !have_order) {
                fields.fortran_order = boolean();
                have_order = true;
            } else if (key == "shape" && !have_shape) {
                fields.shape = tuple();
                have_shape = true;
            } else {
                bad("unexpected or repeated header key '" + key + "'");
            }
            skip_space();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() != '}') bad("expected ',' or '}' in header");
        }
        ++pos_;
        skip_space();
        if (pos_ != text_.size()) bad("text after the header dictionary");
        // An empty dictionary leaves the loop without an error and is refused here.
        if (!have_descr || !have_order || !have_shape)
            bad("header lacks descr, fortran_order or shape");
        return fields;
    }

  private:
    [[noreturn]] void bad(const std::string& what) const { fail(member_, what); }
    // The zero character stands for the end of the text. It cannot be mistaken for header content
    // because read refuses headers containing zero bytes. Callers can therefore compare characters
    // without testing the length, and a header cut short fails at the next expected character.
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    void skip_space() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\t'))
            ++pos_;
    }
    void expect(char c) {
        if (peek() != c) bad(std::string("malformed header, expected '") + c + "'");
        ++pos_;
    }
    // Takes everything up to the next quote of the same kind; backslash escapes have no special
    // meaning. For '<f4' the closing quote lies 4 places after the opening one, so 3 characters
    // are returned. The limit of 64 on that distance allows at most 63 characters.
    std::string quoted() {
        const char quote = peek();
        if (quote != '\'' && quote != '"') bad("malformed header, expected a quoted text");
        const std::size_t end = text_.find(quote, pos_ + 1);
        if (end == std::string_view::npos || end - pos_ > 64) bad("malformed header text");
        std::string value(text_.substr(pos_ + 1, end - pos_ - 1));
        pos_ = end + 1;
        return value;
    }
    bool boolean() {
        // substr shortens its result near the end of the text, and pos_ never passes the end, so a
        // truncated word merely fails to match.
        if (text_.substr(pos_, 4) == "True") {
            pos_ += 4;
            return true;
        }
        if (text_.substr(pos_, 5) == "False") {
            pos_ += 5;
            return false;
        }
        bad("fortran_order is neither True nor False");
    }
    std::size_t integer() {
        if (peek() < '0' || peek() > '9')
            bad("shape holds something other than a non-negative integer");
        std::uint64_t value = 0;
        while (peek() >= '0' && peek() <= '9') {
            const unsigned digit = static_cast<unsigned>(peek() - '0');
            // Tests before multiplying, so the value stays within 32 bits. With 429496729 read so
            // far, a next digit 5 gives 4294967295 and passes, while a 6 lowers the bound to
            // 429496728 and is refused.
            if (value > (std::numeric_limits<std::uint32_t>::max() - digit) / 10)
                bad("shape dimension too large");
            value = value * 10 + digit;
            ++pos_;
        }
        return static_cast<std::size_t>(value);
    }
    // Returns an empty shape for "()", which means a single value. A comma may follow the last
    // dimension, as in "(5,)", but two numbers without a comma between them are malformed.
    std::vector<std::size_t> tuple() {
        std::vector<std::size_t> shape;
        expect('(');
        skip_space();
        while (peek() != ')') {
            if (shape.size() >= 32) bad("shape has too many dimensions");
            shape.push_back(integer());
            skip_space();
            if (peek() == ',') {
                ++pos_;
                skip_space();
            } else if (peek() != ')') {
                bad("malformed shape");
            }
        }
        ++pos_;
        return shape;
    }

    std::string_view text_;
    std::string member_;
    std::size_t pos_ = 0;
};

// An empty result leaves the wording of the error to read, which also calls this to recognise the
// big-endian twin of a supported type.
std::optional<NpyType> type_of(const std::string& descr) {
    if (descr == "<f4") return NpyType::float32;
    if (descr == "<f8") return NpyType::float64;
    return std::nullopt;
}

// Element count of a shape, or nullopt when it overflows `limit`.
std::optional<std::uint64_t> checked_count(const std::vector<std::size_t>& shape,
                                           std::uint64_t limit) {
    std::uint64_t count = 1;
    for (std::size_t dim : shape) {
        // A zero anywhere makes the count zero, even if the other dimensions alone would exceed
        // the limit. Finding it first also keeps the division below from dividing by zero.
        if (dim == 0) return 0;
    }
    for (std::size_t dim : shape) {
        // Dividing the limit avoids an overflowing product. With a limit of 268435456, the shape
        // (16384, 16384) compares 16384 with 16384 and just fits; (16384, 16385) compares 16384
        // with 16383 and gives nothing.
        if (count > limit / dim) return std::nullopt;
        count *= dim;
    }
    return count;
}

// Returns a copy, since libzip's text belongs to the error object and must be taken before
// zip_error_fini.
std::string zip_message(zip_error_t* error) { return zip_error_strerror(error); }

// Opens an archive by path; wide paths on Windows.
zip_t* open_archive(const fs::path& path, int flags) {
    zip_error_t error;
    zip_error_init(&error);
#ifdef _WIN32
    zip_source_t* source = zip_source_win32w_create(path.c_str(), 0, -1, &error);
#else
    // Start 0 and length -1 cover the whole file.
    zip_source_t* source = zip_source_file_create(path.c_str(), 0, -1, &error);
#endif
    if (source == nullptr) {
        const std::string message = zip_message(&error);
        zip_error_fini(&error);
        throw std::runtime_error("Could not open " + path.string() + ": " + message);
    }
    zip_t* archive = zip_open_from_source(source, flags, &error);
    if (archive == nullptr) {
        // libzip takes over the source only when opening succeeds, so on failure it is still ours
        // to free.
        zip_source_free(source);
        const std::string message = zip_message(&error);
        zip_error_fini(&error);
        throw std::runtime_error("Could not open " + path.string() + ": " + message);
    }
    zip_error_fini(&error);
    return archive;
}

// Opens an archive to read from a file opened without blocking (see
// open_regular_file); the archive closes the file.
zip_t* open_archive_to_read(const fs::path& path, OpenedFile file) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_filep_create(file.get(), 0, -1, &error);
    // From here the source owns the file handle, and releasing it prevents a second close. If no
    // source was created, `file` still holds the handle.
    if (source != nullptr) file.release();
    // ZIP_CHECKCONS makes libzip compare the archive's directory with its entries and refuse an
    // inconsistent one. A null source skips the call and shares the error path below.
    zip_t* archive =
        source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (archive == nullptr) {
        if (source != nullptr) zip_source_free(source);
        const std::string message = zip_message(&error);
        zip_error_fini(&error);
        throw std::runtime_error("Could not open " + path.string() + ": " + message);
    }
    zip_error_fini(&error);
    return archive;
}

}  // namespace

// Any type other than float32 counts as 8 bytes, and npy_descr makes the same two-way choice, so a
// new element type needs both changed, along with type_of.
std::size_t npy_element_size(NpyType type) { return type == NpyType::float32 ? 4 : 8; }

const char* npy_descr(NpyType type) { return type == NpyType::float32 ? "<f4" : "<f8"; }

// An empty shape gives 1, a single value, and a zero dimension gives 0. For arrays returned by
// NpzReader::read, checked_count has already bounded this product.
std::size_t NpyArray::element_count() const {
    std::size_t count = 1;
    for (std::size_t dim : shape) count *= dim;
    return count;
}

std::string npy_header(NpyType type, const std::vector<std::size_t>& shape) {
    std::string dict = std::string("{'descr': '") + npy_descr(type) +
                       "', 'fortran_order': False, 'shape': " + shape_text(shape) + ", }";
    // Padded with spaces and ended by a newline so the data starts on a
    // 64-byte boundary, as numpy does.
    const std::size_t unpadded = kMagicSize + 2 + 2 + dict.size() + 1;
    // The fixed part is 6 magic, 2 version and 2 length bytes, plus the final newline. A float32
    // array of shape (3, 4) has a 59-byte dictionary, so 70 bytes in all, and 58 spaces bring it
    // to 128. The outer remainder adds nothing when the size is already a multiple of 64.
    dict.append((64 - unpadded % 64) % 64, ' ');
    dict += '\n';
    std::string header(kMagic, kMagicSize);
    // The version bytes are appended as single characters; as a string literal the zero byte would
    // end the text and be lost.
    header += '\x01';
    header += '\x00';
    // The length goes low byte first and counts the padding and newline, so it must be taken after
    // both are added. The example above stores 118, as 0x76 and 0x00.
    header += static_cast<char>(dict.size() & 0xff);
    header += static_cast<char>((dict.size() >> 8) & 0xff);
    return header + dict;
}

// --- writing ---------------------------------------------------------------

void write_npz(const fs::path& path, const std::vector<NpzMember>& members) {
    // Headers and fragments must stay alive until the archive is closed.
    std::vector<std::string> headers;
    // Each pair joins a header and its elements into one entry without copying the elements into a
    // common buffer.
    std::vector<std::array<zip_buffer_fragment_t, 2>> fragments;
    // Reserving up front keeps push_back from moving elements whose addresses libzip has been
    // given.
    headers.reserve(members.size());
    fragments.reserve(members.size());
    // All members are checked before the temporary file is opened, so a mismatch leaves nothing on
    // disk to clean up.
    for (const NpzMember& member : members) {
        const std::uint64_t count =
            checked_count(member.shape, std::numeric_limits<std::uint64_t>::max()).value_or(0);
        if (count * npy_element_size(member.type) != member.data.size()) {
            throw std::runtime_error(member.name + ": data does not match shape " +
                                     shape_text(member.shape));
        }
        headers.push_back(npy_header(member.type, member.shape));
    }

    const fs::path temporary = temporary_path_beside(path);
    zip_t* archive = open_archive(temporary, ZIP_CREATE | ZIP_TRUNCATE);
    // Ends every failure once the archive is open, and always throws, so callers need no return
    // after it. The libzip message is copied before zip_discard destroys its owner, and a failed
    // removal is ignored so that it cannot hide the original error.
    const auto abandon = [&](const std::string& what) {
        const std::string message = what + ": " + zip_strerror(archive);
        zip_discard(archive);
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw std::runtime_error("Could not write " + path.string() + ": " + message);
    };
    for (std::size_t i = 0; i < members.size(); ++i) {
        auto* header = reinterpret_cast<zip_uint8_t*>(headers[i].data());
        // The fragment type wants a mutable pointer, though libzip only reads from it. The
        // caller's data must stay valid until zip_close.
        auto* data = reinterpret_cast<zip_uint8_t*>(const_cast<std::byte*>(members[i].data.data()));
        fragments.push_back({zip_buffer_fragment_t{header, headers[i].size()},
                             zip_buffer_fragment_t{data, members[i].data.size()}});
        // The final 0 tells libzip not to free the buffers, which belong to `headers` and the
        // caller.
        zip_source_t* source = zip_source_buffer_fragment(archive, fragments.back().data(), 2, 0);
        if (source == nullptr) abandon(members[i].name);
        const std::string name = members[i].name + ".npy";
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A source passes to the archive only when the entry is added, so a failed call leaves
            // it to be freed here.
            zip_source_free(source);
            abandon(name);
        }
        // Without this call libzip would compress the entry by its default method.
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) !=
            0) {
            abandon(name);
        }
    }
    // libzip reads the sources and writes the file only now, so errors such as a full disk appear
    // here. A failed close leaves the archive open, which lets abandon discard it.
    if (zip_close(archive) != 0) abandon("closing");
    replace_file(temporary, path);
}

// --- reading ---------------------------------------------------------------

struct NpzReader::Archive {
    zip_t* zip = nullptr;
    // Upper bound for the compressed size that any entry may claim.
    std::uint64_t file_size = 0;
};

// The archive is opened last: if an earlier step throws, the destructor does not run, and there is
// no libzip handle yet to close.
NpzReader::NpzReader(const fs::path& path) : archive_(std::make_unique<Archive>()) {
    require_regular_store(path);
    OpenedFile file;
    try {
        file = open_regular_file(path);
    } catch (const std::exception& failure) {
        throw std::runtime_error("Could not open " + path.string() + ": " +
                                 open_failure_text(path, failure));
    }
    std::error_code error;
    archive_->file_size = fs::file_size(path, error);
    if (error) throw std::runtime_error("Could not open " + path.string() + ": " + error.message());
    archive_->zip = open_archive_to_read(path, std::move(file));
}

NpzReader::~NpzReader() {
    // Discarding closes the archive without trying to write anything back.
    if (archive_->zip != nullptr) zip_discard(archive_->zip);
}

bool NpzReader::contains(const std::string& name) const {
    return zip_name_locate(archive_->zip, (name + ".npy").c_str(), 0) >= 0;
}

// Looks up the entry afresh on each call and decodes it from its start, so members can be read in
// any order and more than once.
NpyArray NpzReader::read(const std::string& name, NpyType expected, std::uint64_t max_elements) {
    const std::string member = name + ".npy";
    zip_t* zip = archive_->zip;
    const zip_int64_t index = zip_name_locate(zip, member.c_str(), 0);
    if (index < 0) fail(member, "not in the archive");

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &stat) != 0)
        fail(member, zip_strerror(zip));
    if (!(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_COMP_SIZE) ||
        !(stat.valid & ZIP_STAT_COMP_METHOD)) {
        fail(member, "archive entry without sizes");
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
        fail(member, "encrypted entry");
    }
    // The declared size decides what is read; it must be one the entry can
    // really hold. A stored entry cannot be larger than the archive, and
    // deflate cannot expand data more than kMaxDeflateRatio times.
    if (stat.comp_size > archive_->file_size) fail(member, "entry sizes do not fit the archive");
    if (stat.comp_method == ZIP_CM_STORE) {
        if (stat.comp_size != stat.size) fail(member, "entry sizes do not fit the archive");
    } else if (stat.comp_method == ZIP_CM_DEFLATE) {
        // For example, 1000 compressed bytes can justify a claim of at most 1032000 bytes.
        if (stat.size > stat.comp_size * kMaxDeflateRatio) {
            fail(member, "entry claims " + std::to_string(stat.size) + " bytes from " +
                             std::to_string(stat.comp_size) + " compressed bytes");
        }
    } else {
        fail(member,
             "compression method " + std::to_string(stat.comp_method) + " is not supported");
    }

    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) fail(member, zip_strerror(zip));
    // Closes the entry on every way out, including the exceptions thrown by fail.
    struct Closer {
        zip_file_t* file;
        ~Closer() { zip_fclose(file); }
    } closer{file};
    // Counts uncompressed bytes taken from the entry so far; the header check and the data length
    // are both worked out from it.
    std::uint64_t consumed = 0;
    // zip_fread may deliver less than asked, so the loop continues until the full size has
    // arrived. A result of zero before then means the entry ended early.
    const auto read_exactly = [&](void* destination, std::uint64_t size, const char* what) {
        std::uint64_t done = 0;
        while (done < size) {
            const zip_int64_t got =
                zip_fread(file, static_cast<char*>(destination) + done, size - done);
            if (got < 0)
                fail(member, std::string("reading ") + what + ": " + zip_file_strerror(file));
            if (got == 0) fail(member, std::string("file ends inside the ") + what);
            done += static_cast<std::uint64_t>(got);
        }
        consumed += size;
    };

    // Magic, version and header length.
    unsigned char preamble[12];
    // Only 8 bytes can be read at first, because the version among them decides whether the length
    // field takes 2 bytes (version 1) or 4 (versions 2 and 3).
    read_exactly(preamble, 8, "preamble");
    if (std::memcmp(preamble, kMagic, kMagicSize) != 0) fail(member, "not an NPY array");
    const unsigned major = preamble[6], minor = preamble[7];
    if (major < 1 || major > 3 || minor != 0) {
        fail(member,
             "unsupported NPY version " + std::to_string(major) + "." + std::to_string(minor));
    }
    std::uint64_t header_size = 0;
    if (major == 1) {
        read_exactly(preamble + 8, 2, "preamble");
        header_size = preamble[8] | (std::uint64_t{preamble[9]} << 8);
    } else {
        read_exactly(preamble + 8, 4, "preamble");
        // Widening each byte before the shift keeps a high top byte from overflowing a signed int.
        header_size = preamble[8] | (std::uint64_t{preamble[9]} << 8) |
                      (std::uint64_t{preamble[10]} << 16) | (std::uint64_t{preamble[11]} << 24);
    }
    // Besides limiting the allocation below, this guarantees that `consumed` cannot exceed the
    // entry size, so the later subtraction for data_size does not wrap.
    if (header_size == 0 || header_size > kMaxHeaderSize || consumed + header_size > stat.size) {
        fail(member, "header length " + std::to_string(header_size) + " does not fit the entry");
    }
    std::string header(static_cast<std::size_t>(header_size), '\0');
    read_exactly(header.data(), header_size, "header");
    for (char c : header) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\0')
            fail(member, "header is not plain text");
    }
    if (header.back() != '\n') fail(member, "header does not end with a newline");

    const NpyHeaderFields fields = HeaderParser(header, member).parse();
    const std::optional<NpyType> type = type_of(fields.descr);
    if (!type) {
        // Affects only the message: '>f4' is recognised as '<f4' in the other byte order, and is
        // refused either way.
        if (fields.descr.size() == 3 && fields.descr[0] == '>' &&
            type_of("<" + fields.descr.substr(1))) {
            fail(member, "big-endian elements ('" + fields.descr + "') are not supported");
        }
        fail(member, "element type '" + fields.descr + "' is not supported");
    }
    if (*type != expected) {
        fail(member, std::string("element type '") + fields.descr + "', expected '" +
                         npy_descr(expected) + "'");
    }
    if (fields.fortran_order) fail(member, "Fortran-ordered arrays are not supported");

    // The shape must account for exactly the bytes that follow the header,
    // before anything is allocated for them.
    const std::uint64_t data_size = stat.size - consumed;
    const std::uint64_t element_size = npy_element_size(*type);
    // The smaller of the caller's limit and 1 GiB of elements, which is 268435456 for float32 or
    // 134217728 for float64.
    const std::uint64_t most_elements = std::min(max_elements, kMaxArrayBytes / element_size);
    const std::optional<std::uint64_t> count = checked_count(fields.shape, most_elements);
    if (!count) {
        fail(member, "shape " + shape_text(fields.shape) + " is too large: at most " +
                         std::to_string(most_elements) + " values are read");
    }
    // The product stays within 1 GiB thanks to the limit above. A float32 shape (3, 4) needs 48
    // bytes, so with a 128-byte header the entry must be exactly 176 bytes long.
    if (*count * element_size != data_size) {
        fail(member, "shape " + shape_text(fields.shape) + " needs " +
                         std::to_string(*count * element_size) + " bytes but the entry holds " +
                         std::to_string(data_size));
    }

    NpyArray array;
    array.type = *type;
    array.shape = fields.shape;
    // A compressed entry may still end early; memory grows with the data
    // that has arrived, at most doubling, never to the declared size at once.
    std::vector<std::byte>& data = array.data;
    // Steps are at least 1 MiB, except where less remains, and otherwise equal what is already
    // held: 5 MiB arrives as 1, 1, 2 and 1 MiB. An array without elements skips the loop.
    while (data.size() < data_size) {
        const std::uint64_t step = std::min<std::uint64_t>(
            data_size - data.size(), std::max<std::size_t>(data.size(), 1 << 20));
        // Asking for the exact amount first keeps resize from choosing a larger capacity of its
        // own.
        data.reserve(data.size() + static_cast<std::size_t>(step));
        const std::size_t done = data.size();
        data.resize(done + static_cast<std::size_t>(step));
        read_exactly(data.data() + done, step, "data");
    }
    // Reading on to the end lets the archive check the entry's checksum.
    char extra;
    const zip_int64_t more = zip_fread(file, &extra, 1);
    if (more < 0) fail(member, std::string("reading data: ") + zip_file_strerror(file));
    if (more > 0) fail(member, "entry is longer than its header says");
    return array;
}

}  // namespace orvelle
