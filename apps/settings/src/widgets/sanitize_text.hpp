#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace settings::widgets {

// Cleans text that came from an external program before it is shown or put
// into a message: keeps tab, line feed and every character from U+0020 up
// except U+007F..U+009F, and stops after `max_chars` kept characters.
// The input must already be valid UTF-8 (see decode_utf8_lossy).
std::string sanitize_text(std::string_view text, std::size_t max_chars);

// Decodes bytes as UTF-8, replacing every invalid sequence with U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

} // namespace settings::widgets
