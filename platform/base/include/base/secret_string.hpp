#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk {

// Text that holds a secret (a password, a PIN, an API key). Its bytes are
// wiped when it is dropped or overwritten, and it has no stream or format
// output, so it cannot reach a log line by accident.
class SecretString {
public:
    SecretString() = default;
    explicit SecretString(std::string_view text);
    SecretString(const SecretString& other);
    SecretString(SecretString&& other) noexcept;
    SecretString& operator=(const SecretString& other);
    SecretString& operator=(SecretString&& other) noexcept;
    ~SecretString();

    // The secret itself, for handing to the one service that needs it.
    std::string_view expose() const { return text_; }
    bool empty() const { return text_.empty(); }
    std::size_t size() const { return text_.size(); }

    void assign(std::string_view text);
    void clear();

    friend bool operator==(const SecretString& a, const SecretString& b) { return a.text_ == b.text_; }

private:
    void wipe();
    std::string text_;
};

} // namespace vesk
