/*
 * Brings up a run's account servers: the test CA issues three key pairs, and Dovecot and nginx
 * start from them, with any failed step ending in a panic.
 */
#include "peers/account_peers.hpp"

#include "base/panic.hpp"

namespace peers {

namespace {
template <typename T>
T started(vesk::Result<T> value)
{
    if (!value)
        vesk::panic("test server set-up failed: " + value.error().text);
    return std::move(*value);
}
} // namespace

AccountPeers::AccountPeers() : pki_(folder_.path())
{
    good_ = started(pki_.issue("good", {.dns_names = {"localhost"}, .ip_addresses = {}}));
    auto expired = started(pki_.issue("expired", {.dns_names = {"localhost"}, .ip_addresses = {}, .not_before_days = -10, .not_after_days = -1}));
    auto self_signed = started(pki_.issue("self", {.dns_names = {"localhost"}, .ip_addresses = {}, .not_before_days = -1, .not_after_days = 2, .self_signed = true}));
    dovecot_ = started(start_dovecot(folder_.path(), good_, user, password));
    // Site order sets the port index that the header's accessors use: 0 good, 1 expired, 2
    // self-signed.
    nginx_ = started(start_nginx_dav(folder_.path(), {good_, expired, self_signed}, user, password));
}

} // namespace peers
