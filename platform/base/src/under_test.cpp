#include "base/under_test.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "base/panic.hpp"

namespace vesk {

bool under_test()
{
    const char* mark = std::getenv("VESK_UNDER_TEST");
    return mark != nullptr && *mark != '\0';
}

void refuse_real_program_under_test(std::string_view program, std::string_view what)
{
    if (!under_test())
        return;
    // Links are followed: a stand-in folder that points at the real tool
    // does not count as a stand-in.
    std::error_code error;
    const auto real = std::filesystem::canonical(std::filesystem::path(program), error);
    std::error_code temporary_error;
    const auto temporary =
        std::filesystem::canonical(std::filesystem::temp_directory_path(temporary_error), temporary_error);
    if (!error && !temporary_error && real.string().starts_with((temporary / "").string()))
        return;
    panic(fmt::format("a test reached a real {}; give it a stand-in in a temporary folder", what));
}

} // namespace vesk
