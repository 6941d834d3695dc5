/*
 * Wraps libcups connections, requests and replies so that callers deal in results and optionals
 * instead of raw pointers and status calls. A Connection is opened to the scheduler or to a
 * printer; a message is built with request and ask_for, sent with exchange, and its reply is cut
 * into Group objects by groups. A reply that arrives can still hold a refusal, so callers test it
 * with succeeded and turn it into an error with refusal. Groups point into the reply, which must
 * outlive them. Each connection has a heap-allocated Watch, through which the timeout callback
 * tells exchange that it gave up.
 */
#include "ipp_client.hpp"

#include <array>

#include <fmt/format.h>

#include "base/interface_thread.hpp"

namespace printing_cups::detail {

namespace {

// libcups asks this when the scheduler wants a password. A desktop session
// has no terminal to prompt on, so the request goes on unauthenticated and
// the scheduler's refusal is reported.
const char* no_password(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// Called by libcups when no data came within the limit; giving up ends the
// exchange.
int give_up(http_t*, void* data)
{
    *static_cast<bool*>(data) = true;
    // Zero tells libcups to stop; any other value would make it go on waiting.
    return 0;
}

// Whole seconds are written as such: 3000 ms gives "3 seconds", 1500 ms gives "1500 ms".
std::string seconds_text(std::chrono::milliseconds limit)
{
    if (limit.count() % 1000 == 0)
        return fmt::format("{} seconds", limit.count() / 1000);
    return fmt::format("{} ms", limit.count());
}

} // namespace

// Takes over the connection and a Watch that must not be null and already holds its limit. The
// Watch lives on the heap because libcups keeps the address of its flag, which must stay the same
// when the Connection is moved.
Connection::Connection(http_t* http, std::unique_ptr<Watch> watch) : http_(http), watch_(std::move(watch))
{
    set_answer_limit(watch_->limit);
}

// Can be called between exchanges to give the next one more or less time.
void Connection::set_answer_limit(std::chrono::milliseconds limit)
{
    // Kept as well as handed to libcups, because the timeout message in exchange quotes it.
    watch_->limit = limit;
    // libcups counts in seconds with a fraction: 1500 ms becomes 1.5.
    cups().httpSetTimeout(http_.get(), static_cast<double>(limit.count()) / 1000.0, give_up, &watch_->timed_out);
}

vesk::Result<Connection> Connection::scheduler(const std::string& server, std::chrono::milliseconds connect_limit,
                                               std::chrono::milliseconds answer_limit)
{
    vesk::refuse_on_interface_thread("CUPS connection to the scheduler", server);
    // Without libcups there is no scheduler to talk to either.
    if (load_cups() == nullptr)
        return std::unexpected(no_service());
    // libcups keeps the server per thread and reads the client setting once;
    // naming it (or resetting it) each time follows a changed setting.
    cups().cupsSetServer(server.empty() ? nullptr : server.c_str());
    // Read after cupsSetServer, which decides what these calls return.
    std::string host = cups().cupsServer();
    int port = cups().ippPort();
    int cancel = 0;
    http_t* http = cups().httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, cups().cupsEncryption(), 1,
                                static_cast<int>(connect_limit.count()), &cancel);
    if (http == nullptr)
        return std::unexpected(no_service());
    auto watch = std::make_unique<Watch>();
    watch->limit = answer_limit;
    watch->peer = "CUPS";
    // Makes exchange report a timeout as the printing service being unreachable, not as one silent
    // printer.
    watch->scheduler = true;
    return Connection(http, std::move(watch));
}

// Accepts only ipp and ipps addresses, so a dnssd address is turned away before any connection is
// tried.
vesk::Result<Connection> Connection::printer(const std::string& uri, std::chrono::milliseconds connect_limit,
                                             std::chrono::milliseconds answer_limit)
{
    vesk::refuse_on_interface_thread("CUPS connection to the printer", uri);
    if (load_cups() == nullptr)
        return std::unexpected(no_service());
    std::array<char, 32> scheme{};
    std::array<char, 256> user{};
    std::array<char, 256> host{};
    std::array<char, 1024> resource{};
    int port = 0;
    // Values below OK are errors, such as a malformed address or a part too long for its buffer.
    // Values above it are mere remarks, such as a missing path, and pass.
    if (cups().httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme.data(), scheme.size(), user.data(), user.size(),
                        host.data(), host.size(), &port, resource.data(), resource.size()) < HTTP_URI_STATUS_OK)
        return vesk::fail(fmt::format("{} is not a printer address", uri));
    std::string_view kind = scheme.data();
    if (kind != "ipp" && kind != "ipps")
        return vesk::fail(fmt::format("{} is not an IPP printer address", uri));
    int cancel = 0;
    // An ipps address is encrypted from the start; a plain ipp one only if the other side asks for
    // it.
    http_t* http = cups().httpConnect2(host.data(), port, nullptr, AF_UNSPEC,
                                kind == "ipps" ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED, 1,
                                static_cast<int>(connect_limit.count()), &cancel);
    if (http == nullptr)
        return vesk::fail(fmt::format("No printer answers at {}", uri));
    auto watch = std::make_unique<Watch>();
    watch->limit = answer_limit;
    watch->peer = fmt::format("The printer at {}", uri);
    return Connection(http, std::move(watch));
}

// Sends one request and waits for its reply. An error here means that no usable reply came; a
// reply with an error status is returned as a success, so callers must still check it with
// succeeded.
vesk::Result<Ipp> Connection::exchange(Ipp request, const char* resource)
{
    vesk::refuse_on_interface_thread("CUPS request", resource);
    refuse_password_prompts();
    // The flag may still be set from an earlier exchange on this connection.
    watch_->timed_out = false;
    // cupsDoRequest frees the request whether or not it succeeds, so ownership is released to
    // avoid freeing it twice.
    ipp_t* reply = cups().cupsDoRequest(http_.get(), request.release(), resource);
    // Checked before the reply itself, since giving up may leave either no reply or one cut short;
    // ippDelete accepts null.
    if (watch_->timed_out) {
        cups().ippDelete(reply);
        if (watch_->scheduler)
            return std::unexpected(vesk::unreachable_error(vesk::services::printing, vesk::ErrorKind::TimedOut));
        return vesk::fail(vesk::ErrorKind::TimedOut,
                          fmt::format("{} did not answer within {}", watch_->peer, seconds_text(watch_->limit)));
    }
    if (reply == nullptr) {
        // The scheduler wanted a password and none was given.
        auto status = cups().cupsLastError();
        if (status == IPP_STATUS_ERROR_NOT_AUTHORIZED || status == IPP_STATUS_ERROR_FORBIDDEN ||
            status == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED)
            return vesk::fail(vesk::ErrorKind::Refused,
                              fmt::format("{} allows this only to a printer administrator", watch_->peer));
        // It answered something, or dropped the connection: not a silence.
        return vesk::fail(fmt::format("The exchange with {} failed: {}", watch_->peer, cups().cupsLastErrorString()));
    }
    return Ipp(reply);
}

// Starts a message with the attributes common to the requests here. An empty address leaves
// printer-uri out, for operations on the scheduler as a whole or on a job. Attributes of other
// groups must be added later, as IPP wants the operation group first.
Ipp request(ipp_op_t operation, const std::string& printer_uri)
{
    Ipp out(cups().ippNewRequest(operation));
    if (!printer_uri.empty())
        cups().ippAddString(out.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_uri.c_str());
    cups().ippAddString(out.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups().cupsUser());
    return out;
}

// Limits the reply to the named attributes. One that is read later but not listed here may simply
// be absent and then fall back to its default.
void ask_for(const Ipp& request, std::initializer_list<const char*> attributes)
{
    cups().ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(attributes.size()), nullptr, attributes.begin());
}

// libcups keeps this callback per thread, so it is set again before each exchange instead of once
// at start.
void refuse_password_prompts() { cups().cupsSetPasswordCB2(no_password, nullptr); }

// Builds the address through libcups so that special characters in the name are escaped: a queue
// "My Printer" ends in "My%20Printer". Port 0 leaves the port out.
std::string queue_uri(const std::string& name)
{
    std::array<char, HTTP_MAX_URI> uri{};
    auto resource = "/printers/" + name;
    cups().httpAssembleURI(HTTP_URI_CODING_ALL, uri.data(), static_cast<int>(uri.size()), "ipp", nullptr, "localhost", 0,
                    resource.c_str());
    return uri.data();
}

// Holds no queue name, so the number alone decides which job is reached.
std::string job_uri(int job_id) { return fmt::format("ipp://localhost/jobs/{}", job_id); }

// IPP gives its successful outcomes the lowest codes and starts errors at 0x0400, so one
// comparison covers the variants of success, such as "some attributes ignored".
bool succeeded(const Ipp& reply) { return cups().ippGetStatusCode(reply.get()) <= IPP_STATUS_OK_EVENTS_COMPLETE; }

// For replies that arrived but did not succeed.
vesk::Error refusal(const Ipp& reply, std::string_view what)
{
    const char* message = nullptr;
    if (auto* attribute = cups().ippFindAttribute(reply.get(), "status-message", IPP_TAG_TEXT))
        message = cups().ippGetString(attribute, 0, nullptr);
    // Prefers the sender's own words and falls back to the standard text for the status code when
    // they are missing or empty.
    std::string reason = message != nullptr && *message != '\0' ? message : cups().ippErrorString(cups().ippGetStatusCode(reply.get()));
    return vesk::Error(fmt::format("{}: {}", what, reason));
}

// Stores the pointer without owning it. A second attribute of the same name replaces the first.
void Group::add(ipp_attribute_t* attribute) { attributes_[cups().ippGetName(attribute)] = attribute; }

ipp_attribute_t* Group::find(std::string_view name) const
{
    auto found = attributes_.find(name);
    return found == attributes_.end() ? nullptr : found->second;
}

// Gives the first value, copied so that it outlives the reply. Absent, without values or not a
// string all give an empty optional.
std::optional<std::string> Group::text(std::string_view name) const
{
    auto* attribute = find(name);
    if (attribute == nullptr || cups().ippGetCount(attribute) < 1)
        return std::nullopt;
    const char* value = cups().ippGetString(attribute, 0, nullptr);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

// An absent attribute gives an empty list, and values that are not strings are left out.
std::vector<std::string> Group::texts(std::string_view name) const
{
    std::vector<std::string> out;
    if (auto* attribute = find(name))
        for (int i = 0; i < cups().ippGetCount(attribute); ++i)
            if (const char* value = cups().ippGetString(attribute, i, nullptr))
                out.emplace_back(value);
    return out;
}

std::optional<int> Group::integer(std::string_view name) const
{
    auto* attribute = find(name);
    if (attribute == nullptr || cups().ippGetCount(attribute) < 1)
        return std::nullopt;
    // Checked so that a value of another kind, such as "unknown", is not taken for a number.
    auto tag = cups().ippGetValueTag(attribute);
    if (tag != IPP_TAG_INTEGER && tag != IPP_TAG_ENUM)
        return std::nullopt;
    return cups().ippGetInteger(attribute, 0);
}

std::vector<int> Group::integers(std::string_view name) const
{
    std::vector<int> out;
    if (auto* attribute = find(name)) {
        auto tag = cups().ippGetValueTag(attribute);
        if (tag == IPP_TAG_INTEGER || tag == IPP_TAG_ENUM)
            for (int i = 0; i < cups().ippGetCount(attribute); ++i)
                out.push_back(cups().ippGetInteger(attribute, i));
    }
    return out;
}

// Keeps "not stated" apart from false; queue_record relies on this to treat a queue as accepting
// unless told otherwise.
std::optional<bool> Group::boolean(std::string_view name) const
{
    auto* attribute = find(name);
    if (attribute == nullptr || cups().ippGetCount(attribute) < 1 || cups().ippGetValueTag(attribute) != IPP_TAG_BOOLEAN)
        return std::nullopt;
    return cups().ippGetBoolean(attribute, 0) != 0;
}

// Reads values that may be binary, and accepts plain text as well.
std::vector<std::string> Group::octets(std::string_view name) const
{
    std::vector<std::string> out;
    if (auto* attribute = find(name)) {
        for (int i = 0; i < cups().ippGetCount(attribute); ++i) {
            int length = 0;
            // Octet strings come with a length and may contain zero bytes, so they are copied by
            // length. A null value becomes an empty entry and keeps its place in the list.
            if (cups().ippGetValueTag(attribute) == IPP_TAG_STRING) {
                auto* data = static_cast<const char*>(cups().ippGetOctetString(attribute, i, &length));
                out.emplace_back(data == nullptr ? "" : std::string(data, static_cast<std::size_t>(length)));
            } else if (const char* value = cups().ippGetString(attribute, i, nullptr)) {
                out.emplace_back(value);
            }
        }
    }
    return out;
}

// Splits the flat attribute list into one Group per object, in the order of the reply. With job-id
// 1, job-name, a separator and job-id 2, the result is two groups, the first with two attributes.
std::vector<Group> groups(const Ipp& reply, ipp_tag_t tag)
{
    std::vector<Group> out;
    bool open = false;
    for (auto* attribute = cups().ippFirstAttribute(reply.get()); attribute != nullptr;
         attribute = cups().ippNextAttribute(reply.get())) {
        // A nameless attribute separates two objects of the same kind.
        if (cups().ippGetGroupTag(attribute) != tag || cups().ippGetName(attribute) == nullptr) {
            open = false;
            continue;
        }
        if (!open) {
            // Created at the first named attribute, so separators in a row or at the end leave no
            // empty groups.
            out.emplace_back();
            open = true;
        }
        out.back().add(attribute);
    }
    return out;
}

} // namespace printing_cups::detail
