#include "vesk_ui/widgets/dropdown.hpp"

#include <algorithm>

namespace vesk_ui {

namespace {

// Letters in lower case, nothing trimmed: a space typed after a word is
// part of what is looked for.
std::string fold_typed(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

std::optional<std::size_t> type_ahead_match(const std::vector<std::string>& folded, std::string_view typed,
                                            std::optional<std::size_t> from)
{
    const std::size_t count = folded.size();
    if (typed.empty() || count == 0)
        return std::nullopt;
    // One letter, typed once or again and again: the next option with it.
    const bool one_letter = std::ranges::all_of(typed, [&](char c) { return c == typed.front(); });
    const std::string_view prefix = one_letter ? typed.substr(0, 1) : typed;
    const std::size_t start = from ? (*from + (one_letter ? 1 : 0)) % count : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = (start + i) % count;
        if (folded[at].starts_with(prefix))
            return at;
    }
    return std::nullopt;
}

Dropdown::Dropdown(std::vector<std::string> options, std::string key, std::string label)
    : ComboBox(std::move(options), std::move(key), std::move(label))
{
    folded_.reserve(options_.size());
    for (const auto& option : options_)
        folded_.push_back(fold_typed(option));
}

Dropdown Dropdown::from_state(LocalState<std::uint8_t> cell) &&
{
    selected_ = cell.get();
    cell_ = std::move(cell);
    return std::move(*this);
}

Dropdown Dropdown::with_selected(std::uint8_t index) &&
{
    selected_ = index;
    return std::move(*this);
}

std::optional<std::size_t> Dropdown::chosen() const
{
    return selected_ < options_.size() ? std::optional<std::size_t>(selected_) : std::nullopt;
}

bool Dropdown::select(std::size_t index)
{
    // The cell holds one byte: options past 255 cannot be chosen.
    if (!state_.usable() || index >= options_.size() || index > 255)
        return false;
    auto chosen = static_cast<std::uint8_t>(index);
    if (chosen != selected_) {
        selected_ = chosen;
        if (cell_)
            cell_->publish(chosen);
        state_.queue(options_[index]);
    }
    return true;
}

void Dropdown::on_open(std::string typed)
{
    // Placed first, so that the highlight can be scrolled into view.
    popup();
    popup_.set_highlighted(chosen().value_or(0));
    popup_.reveal_highlighted();
    if (!typed.empty())
        seek_typed();
}

void Dropdown::seek_typed()
{
    const auto from = popup_.highlighted() ? popup_.highlighted() : chosen();
    if (auto found = type_ahead_match(folded_, fold_typed(typed_), from)) {
        popup_.set_highlighted(*found);
        popup_.reveal_highlighted();
    }
}

bool Dropdown::on_text(const std::string& text, Clock::time_point at)
{
    const bool going_on = typed_at_ && at - *typed_at_ <= TypeAheadPause && !typed_.empty();
    const bool blank = std::ranges::all_of(text, [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
    // A space starts nothing: it is the key that opens or picks.
    if (!going_on && blank)
        return false;
    typed_ = going_on ? typed_ + text : text;
    typed_at_ = at;
    if (!open_)
        ComboBox::open(typed_);
    else
        seek_typed();
    return open_;
}

bool Dropdown::on_list_key(const Event& event, Clipboard*)
{
    if (event.key == Key::Space) {
        // While a name is being typed, a space is part of it (it arrives as
        // text); otherwise Space picks like Enter.
        const bool typing = typed_at_ && event.time - *typed_at_ <= TypeAheadPause && !typed_.empty();
        if (!typing) {
            if (auto option = highlighted())
                select(*option);
            close();
        }
        return true;
    }
    return popup().navigate(event.key);
}

void Dropdown::sync(SyncContext&, const FrameInfo&)
{
    if (cell_)
        selected_ = cell_->get();
}

} // namespace vesk_ui
