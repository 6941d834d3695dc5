#pragma once

#include <optional>
#include <string>
#include <string_view>

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
namespace collab_doc::detail {

std::optional<std::u32string> decode_utf8(std::string_view bytes);
bool is_utf8(std::string_view bytes);
void append_utf8(std::string& out, char32_t scalar);

} // namespace collab_doc::detail
