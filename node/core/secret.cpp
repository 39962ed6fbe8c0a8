// Wiping holders for secrets.
#include "node/core/secret.h"

#include <openssl/crypto.h>

namespace vn {

void cleanse_bytes(void* data, std::size_t size) {
    if (data != nullptr && size > 0)
        OPENSSL_cleanse(data, size);
}

void wipe_string(std::string& text) {
    // Spare capacity may still hold an earlier, longer content: cover it too.
    text.resize(text.capacity());
    cleanse_bytes(text.data(), text.size());
    text.clear();
}

void wipe_json_strings(nlohmann::json& value) {
    // An explicit stack: a deeply nested file must not exhaust the call stack.
    std::vector<nlohmann::json*> pending{&value};
    while (!pending.empty()) {
        nlohmann::json* item = pending.back();
        pending.pop_back();
        if (item->is_string()) {
            wipe_string(item->get_ref<std::string&>());
        } else if (item->is_structured()) {
            for (auto& element : *item)
                pending.push_back(&element);
        }
    }
    value = nullptr;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        clear();
        bytes_ = std::move(other.bytes_);
        other.bytes_.clear();
    }
    return *this;
}

void SecretBytes::truncate(std::size_t size) {
    if (size >= bytes_.size())
        return;
    cleanse_bytes(bytes_.data() + size, bytes_.size() - size);
    bytes_.resize(size);
}

void SecretBytes::drop_front(std::size_t count) {
    if (count == 0)
        return;
    if (count >= bytes_.size()) {
        clear();
        return;
    }
    std::vector<std::uint8_t> rest(bytes_.begin() + std::ptrdiff_t(count), bytes_.end());
    clear();
    bytes_ = std::move(rest);
}

void SecretBytes::clear() {
    cleanse_bytes(bytes_.data(), bytes_.size());
    bytes_.clear();
}

SecretString::SecretString(std::string&& text) {
    assign(text);
    wipe_string(text);
}

SecretString::SecretString(SecretString&& other) noexcept {
    assign(other.text_);
    other.clear();
}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
    if (this != &other) {
        assign(other.text_);
        other.clear();
    }
    return *this;
}

void SecretString::assign(std::string_view text) {
    clear();
    if (text.size() > text_.capacity()) {
        // A fresh buffer of the exact size: the old (wiped) one is released,
        // and no reallocation ever copies the secret behind our back.
        std::string fresh;
        fresh.reserve(text.size());
        text_.swap(fresh);
    }
    text_.assign(text.data(), text.size());
}

}  // namespace vn
