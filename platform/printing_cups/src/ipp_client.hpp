#pragma once

#include <chrono>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cups_library.hpp"

#include "base/result.hpp"
#include "base/service_failure.hpp"

// A bounded IPP conversation with the scheduler or with one printer.
namespace printing_cups::detail {

struct HttpClose {
    void operator()(http_t* http) const { cups().httpClose(http); }
};
struct IppDelete {
    void operator()(ipp_t* ipp) const { cups().ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// What every call answers when the scheduler cannot be reached.
inline vesk::Error no_service() { return vesk::unreachable_error(vesk::services::printing, vesk::ErrorKind::Absent); }

class Connection {
public:
    // The scheduler named by `server` (empty: the client's own setting).
    static vesk::Result<Connection> scheduler(const std::string& server, std::chrono::milliseconds connect_limit,
                                              std::chrono::milliseconds answer_limit);
    // A printer at an ipp:// or ipps:// address.
    static vesk::Result<Connection> printer(const std::string& uri, std::chrono::milliseconds connect_limit,
                                            std::chrono::milliseconds answer_limit);

    // Sends the request to `resource` and answers the reply, whatever its
    // status; fails only when no reply came. A scheduler asking for a
    // password is answered with none: nothing may prompt on a terminal.
    vesk::Result<Ipp> exchange(Ipp request, const char* resource);
    void set_answer_limit(std::chrono::milliseconds limit);

private:
    struct Watch {
        bool timed_out = false;
        std::chrono::milliseconds limit{};
        std::string peer;
        // The scheduler is the printing service, and said as such; a
        // printer is named by its address.
        bool scheduler = false;
    };
    Connection(http_t* http, std::unique_ptr<Watch> watch);

    std::unique_ptr<http_t, HttpClose> http_;
    std::unique_ptr<Watch> watch_;  // stable address for libcups' callback
};

// A request from this user; `printer_uri` empty adds no printer address.
Ipp request(ipp_op_t operation, const std::string& printer_uri);
void ask_for(const Ipp& request, std::initializer_list<const char*> attributes);
// libcups prompts on the terminal for a password unless told not to; this
// thread's calls get none.
void refuse_password_prompts();
// "ipp://localhost/printers/<name>", the scheduler's own name for a queue.
std::string queue_uri(const std::string& name);
std::string job_uri(int job_id);

bool succeeded(const Ipp& reply);
// "<what>: <the scheduler's status text>".
vesk::Error refusal(const Ipp& reply, std::string_view what);

// The attributes of one object (a printer or a job) of a reply. Valid while
// the reply lives.
class Group {
public:
    std::optional<std::string> text(std::string_view name) const;
    std::vector<std::string> texts(std::string_view name) const;
    std::optional<int> integer(std::string_view name) const;
    std::vector<int> integers(std::string_view name) const;
    std::optional<bool> boolean(std::string_view name) const;
    // octetString values, as bytes.
    std::vector<std::string> octets(std::string_view name) const;

    void add(ipp_attribute_t* attribute);

private:
    ipp_attribute_t* find(std::string_view name) const;
    std::map<std::string, ipp_attribute_t*, std::less<>> attributes_;
};

std::vector<Group> groups(const Ipp& reply, ipp_tag_t tag);

} // namespace printing_cups::detail
