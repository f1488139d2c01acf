#include "support/jpeg_check.h"

#include <csetjmp>
#include <cstdio>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace orvelle {

namespace {

struct CheckingErrors {
    jpeg_error_mgr manager;
    std::jmp_buf escape;
    bool damaged = false;
};

void stop_on_error(j_common_ptr decoder) {
    auto* errors = reinterpret_cast<CheckingErrors*>(decoder->err);
    errors->damaged = true;
    std::longjmp(errors->escape, 1);
}

// Level -1 is a warning about the data ("premature end of data segment",
// "corrupt data"); higher levels are traces.
void note_warning(j_common_ptr decoder, int level) {
    if (level < 0) reinterpret_cast<CheckingErrors*>(decoder->err)->damaged = true;
}

// A progressive picture cut between two scans and closed again decodes
// without a warning, only blurred or without colour: its scans must have
// brought every coefficient of every component down to the last bit. The
// decoder keeps, per coefficient, the lowest bit reached (-1 for none).
bool every_coefficient_decoded(const jpeg_decompress_struct& decoder) {
    if (!decoder.progressive_mode) return true;
    for (int component = 0; component < decoder.num_components; ++component) {
        for (int k = 0; k < DCTSIZE2; ++k) {
            if (decoder.coef_bits[component][k] != 0) return false;
        }
    }
    return true;
}

}  // namespace

bool jpeg_data_is_whole(std::string_view bytes) {
    jpeg_decompress_struct decoder;
    CheckingErrors errors;
    decoder.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = stop_on_error;
    errors.manager.emit_message = note_warning;
    // Nothing with a destructor lives in this function, so jumping back to
    // here on an error is safe; the row belongs to the decoder's own pool.
    if (setjmp(errors.escape) != 0) {
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&decoder, TRUE);
    decoder.scale_num = 1;
    decoder.scale_denom = 8;
    decoder.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&decoder);
    JSAMPARRAY rows = (*decoder.mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(&decoder), JPOOL_IMAGE,
        decoder.output_width * static_cast<JDIMENSION>(decoder.output_components), 1);
    while (decoder.output_scanline < decoder.output_height && !errors.damaged) {
        jpeg_read_scanlines(&decoder, rows, 1);
    }
    // Asked before finishing, which frees the decoder's record of the scans.
    const bool whole = !errors.damaged && every_coefficient_decoded(decoder);
    if (!errors.damaged) jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    return whole && !errors.damaged;
}

}  // namespace orvelle
