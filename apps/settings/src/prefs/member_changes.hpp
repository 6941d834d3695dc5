#pragma once

// The one shape in which a change reaches the preference document: the
// members of one section that the person changed, each named by its field.
// The write path puts them into the section as it is stored at the moment
// of writing and writes the members that then differ, so a change can never
// carry a copy of the section read earlier: a member it does not name is
// left as another writer stored it.

#include <functional>
#include <utility>
#include <vector>

namespace settings::prefs {

template <typename Section>
class MemberChanges {
public:
    // Asks for `member` to hold `value`. A later set of the same member wins.
    template <typename Member, typename Value>
    MemberChanges& set(Member Section::*member, Value&& value)
    {
        puts_.push_back([member, wanted = Member(std::forward<Value>(value))](Section& record) {
            record.*member = wanted;
        });
        return *this;
    }

    // Each asked member put into `record`, in the order they were asked for.
    void put_into(Section& record) const
    {
        for (const auto& put : puts_)
            put(record);
    }

    // Whether any member was asked for at all.
    bool empty() const { return puts_.empty(); }

private:
    std::vector<std::function<void(Section&)>> puts_;
};

} // namespace settings::prefs
