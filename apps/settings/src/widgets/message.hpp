#pragma once

// What a pane says after a press: the kind of message and its sentence.
// The kind is decided where the message is made (the pane's model), never
// guessed from the words. Every copy of one message shares its life, so the
// strip that shows it (widgets/message_strip.hpp) knows it again in a page
// built afresh, and a message closed or gone by itself stays gone; the same
// words said again are another message.
//
//     message_ = Message::info("Bluetooth is off.");
//     message_ = Message::error("Could not change Bluetooth power: " + why);

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace settings::widgets {

enum class MessageKind : std::uint8_t {
    // Work under way ("Checking for updates…"): shown while the pane says it.
    Progress,
    // What a press did ("Bluetooth is off."): goes by itself after a few
    // seconds.
    Info,
    // The same, for work that completed ("Display changes kept.").
    Success,
    // What could not be done and why: stays until the person closes it, or
    // until the pane says something else.
    Error,
};

class Message {
public:
    static Message progress(std::string text) { return Message(MessageKind::Progress, std::move(text)); }
    static Message info(std::string text) { return Message(MessageKind::Info, std::move(text)); }
    static Message success(std::string text) { return Message(MessageKind::Success, std::move(text)); }
    static Message error(std::string text) { return Message(MessageKind::Error, std::move(text)); }
    // An outcome that succeeded or failed, in the kind that says which.
    static Message outcome(bool succeeded, std::string text)
    {
        return succeeded ? info(std::move(text)) : error(std::move(text));
    }

    MessageKind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    bool is_error() const { return kind_ == MessageKind::Error; }
    // Goes by itself once its time is up.
    bool passes() const { return kind_ == MessageKind::Info || kind_ == MessageKind::Success; }

    // What the strip that shows the message keeps about it, shared by every
    // copy: closed or timed out (no page shows it again), and when it goes
    // by itself.
    struct Life {
        bool ended = false;
        std::optional<std::chrono::steady_clock::time_point> due;
    };
    Life& life() const { return *life_; }
    bool ended() const { return life_->ended; }
    // Whether two copies are of one message, not merely the same words.
    bool same_message(const Message& other) const { return life_ == other.life_; }

    // The same kind and words.
    friend bool operator==(const Message& a, const Message& b) { return a.kind_ == b.kind_ && a.text_ == b.text_; }

private:
    Message(MessageKind kind, std::string text)
        : kind_(kind), text_(std::move(text)), life_(std::make_shared<Life>())
    {
    }

    MessageKind kind_;
    std::string text_;
    std::shared_ptr<Life> life_;
};

// How long a message that goes by itself stays.
struct MessageTimes {
    // From when it first shows.
    std::chrono::milliseconds shown{5000};
    // At least this long after the pointer last rested on it.
    std::chrono::milliseconds after_rest{2000};
};

// The sentence of a message, when there is one (for a pane's outcome and
// its tests).
inline std::optional<std::string> text_of(const std::optional<Message>& message)
{
    return message ? std::optional<std::string>(message->text()) : std::nullopt;
}

} // namespace settings::widgets
