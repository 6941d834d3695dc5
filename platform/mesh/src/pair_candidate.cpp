/*
 * Turns JSON text into a PairCandidate: parse_pair_candidate checks the nesting first and returns
 * that error at once, and only then decodes through the four named fields that describe_json maps
 * to members.
 */
#include "mesh/pair_candidate.hpp"

#include "base/json/codec.hpp"
#include "base/stored_json.hpp"

namespace device_mesh {

constexpr auto describe_json(vesk::json::Tag<PairCandidate>)
{
    using namespace vesk::json;
    using P = PairCandidate;
    return record<P>("PairCandidate", field("device_node_id", &P::device_node_id),
        field("relay_service_node_id", &P::relay_service_node_id), field("label", &P::label),
        field("verification_code", &P::verification_code));
}

vesk::Result<PairCandidate> parse_pair_candidate(std::string_view text)
{
    VESK_TRY_VOID(vesk::check_json_nesting(text));
    return vesk::json::decode<PairCandidate>(text);
}

} // namespace device_mesh
