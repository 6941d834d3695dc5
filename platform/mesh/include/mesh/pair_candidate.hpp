#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

// The device that nearby discovery offers for pairing, as the desktop's
// enrolment tool prints it:
//
//   {"device_node_id": "...", "relay_service_node_id": "...", "label": "...",
//    "verification_code": "482 913"}
//
// All four members are required strings; unknown members are ignored; a
// member given twice refuses the candidate. An array of the four values in
// that order is accepted too.
namespace device_mesh {

struct PairCandidate {
    std::string device_node_id;
    std::string relay_service_node_id;
    std::string label;
    // Both devices show it, so the user can compare before approving.
    std::string verification_code;
    friend bool operator==(const PairCandidate&, const PairCandidate&) = default;
};

// Errors are the JSON reader's text (member and position named).
vesk::Result<PairCandidate> parse_pair_candidate(std::string_view text);

} // namespace device_mesh
