// Feeds arbitrary bytes to every operation reader and to the plain JSON
// reader. Whatever reads must write back and read again to an equal value,
// and writing it a second time must give the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "actions/operation_encoding.hpp"
#include "base/json/value.hpp"

namespace {

using namespace settings::actions;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

template <typename T>
void round_trip(std::string_view text)
{
    auto first = vesk::json::decode<T>(text);
    if (!first) {
        check(!first.error().text.empty());
        return;
    }
    const std::string written = vesk::json::encode(*first);
    auto second = vesk::json::decode<T>(written);
    check(second.has_value());
    check(*second == *first);
    check(vesk::json::encode(*second) == written);
    auto pretty = vesk::json::decode<T>(vesk::json::encode_pretty(*first));
    check(pretty.has_value() && *pretty == *first);
}

void plain_round_trip(std::string_view text)
{
    auto first = vesk::json::parse(text);
    if (!first)
        return;
    const std::string written = vesk::json::dump(*first);
    auto second = vesk::json::parse(written);
    check(second.has_value());
    check(*second == *first);
    check(vesk::json::dump(*second) == written);
    auto pretty = vesk::json::parse(vesk::json::dump_pretty(*first));
    check(pretty.has_value() && *pretty == *first);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    plain_round_trip(text);
    round_trip<DisplayOperation>(text);
    round_trip<AudioOperation>(text);
    round_trip<InputOperation>(text);
    round_trip<KeyboardSourceOperation>(text);
    round_trip<TimeDateOperation>(text);
    round_trip<PowerOperation>(text);
    round_trip<UpdateOperation>(text);
    round_trip<NetworkOperation>(text);
    round_trip<BluetoothOperation>(text);
    round_trip<PrinterOperation>(text);
    round_trip<StorageOperation>(text);
    round_trip<UserOperation>(text);
    round_trip<AccountOperation>(text);
    round_trip<AgentModelOperation>(text);
    round_trip<AgentProviderOperation>(text);
    round_trip<DeviceMeshOperation>(text);
    round_trip<SettingsAction>(text);
    // The key of a payload that reads is the key of what it reads as.
    for (std::string_view id : device_local_operation_ids) {
        auto key = device_local_operation_key(id, text);
        if (key) {
            auto again = device_local_operation_key(id, std::string_view(*key).substr(id.size() + 1));
            check(again.has_value() && *again == *key);
        }
    }
    return 0;
}
