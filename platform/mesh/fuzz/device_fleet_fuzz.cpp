// Feeds arbitrary bytes to the fleet record reader, judging whatever it
// accepts as a load of a hostile fleet file would, and to the reader of the
// enrolment tool's pairing offer.
#include "mesh/device_fleet.hpp"
#include "mesh/pair_candidate.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto fleet = device_mesh::decode_fleet(text)) {
        device_mesh::PublicKey user{};
        if (!fleet->certificates.empty())
            user = fleet->certificates.front().user_public_key;
        auto checked = device_mesh::check_fleet(*fleet, user, 1'800'000'000'000'000'000ull);
        (void)checked.is_enrolled(user);
        (void)device_mesh::encode_fleet(checked.record);
    }
    (void)device_mesh::parse_pair_candidate(text);
    return 0;
}
