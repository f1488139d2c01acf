#pragma once

#include <string_view>

namespace orvelle {

// False when a JPEG's coded data is damaged or cut short, even when a closing
// marker follows (a truncated file someone appended one to): the decoder only
// warns about such data and shows the missing part grey. A progressive JPEG
// is whole only when its scans cover every coefficient. Runs libjpeg's
// entropy decoding over the whole picture at one eighth of its size.
bool jpeg_data_is_whole(std::string_view bytes);

}  // namespace orvelle
