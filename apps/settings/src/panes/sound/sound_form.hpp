#pragma once

// The Sound pane's reads and writes of its form document. A write of the
// value the key already holds is skipped (the document keeps every change),
// and every key written is remembered so the controls showing it follow.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "collab_doc/document.hpp"

namespace settings::panes::sound {

std::optional<double> read_number(const collab_doc::Document& form, std::string_view key);
std::optional<bool> read_flag(const collab_doc::Document& form, std::string_view key);
std::optional<std::string> read_text(const collab_doc::Document& form, std::string_view key);

class FormWrites {
public:
    explicit FormWrites(collab_doc::Document& form) : form_(form) {}

    std::optional<double> number(std::string_view key) const { return read_number(form_, key); }
    std::optional<bool> flag(std::string_view key) const { return read_flag(form_, key); }
    std::optional<std::string> text(std::string_view key) const { return read_text(form_, key); }

    void put_number(std::string_view key, double value);
    void put_flag(std::string_view key, bool value);
    void put_text(std::string_view key, std::string_view value);
    // Leaves the key without a value (a level that could not be read).
    void remove(std::string_view key);

    std::set<std::string> take_written() { return std::move(written_); }

private:
    collab_doc::Document& form_;
    std::set<std::string> written_;
};

} // namespace settings::panes::sound
