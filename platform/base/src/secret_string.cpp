#include "base/secret_string.hpp"

#include <openssl/crypto.h>

namespace vesk {

SecretString::SecretString(std::string_view text) : text_(text) {}

SecretString::SecretString(const SecretString& other) : text_(other.text_) {}

SecretString::SecretString(SecretString&& other) noexcept
{
    // Copy then wipe the source: moving a short string would leave its bytes
    // behind in the source's inline buffer.
    text_.assign(other.text_);
    other.wipe();
}

SecretString& SecretString::operator=(const SecretString& other)
{
    if (this != &other)
        assign(other.text_);
    return *this;
}

SecretString& SecretString::operator=(SecretString&& other) noexcept
{
    if (this != &other) {
        assign(other.text_);
        other.wipe();
    }
    return *this;
}

SecretString::~SecretString() { wipe(); }

void SecretString::assign(std::string_view text)
{
    std::string fresh(text);
    wipe();
    text_.swap(fresh);
}

void SecretString::clear() { wipe(); }

void SecretString::wipe()
{
    // Wipe the whole buffer, not just the used part, then forget it.
    if (text_.capacity() > 0)
        OPENSSL_cleanse(text_.data(), text_.capacity());
    text_.clear();
}

} // namespace vesk
