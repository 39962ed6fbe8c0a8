// Holders for secrets (words, seeds, private keys, unsealed texts): not
// copyable, and every byte they ever held is overwritten when they let go.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vn {

// Overwrites the whole buffer of a std::string (its spare capacity too) and
// empties it. Safe on a moved-from string.
void wipe_string(std::string& text);

// Overwrites every string value (not the keys) inside a JSON value, then
// makes it null. The parsed wallet file keeps its words and keys in there.
void wipe_json_strings(nlohmann::json& value);

// A fixed-size secret, wiped on destruction.
template <std::size_t N>
class SecretArray {
  public:
    SecretArray() { bytes_.fill(0); }
    ~SecretArray() { wipe(); }
    SecretArray(const SecretArray&) = delete;
    SecretArray& operator=(const SecretArray&) = delete;

    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    static constexpr std::size_t size() { return N; }
    std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
    std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
    void copy_from(const SecretArray& other) { bytes_ = other.bytes_; }
    void wipe();

  private:
    std::array<std::uint8_t, N> bytes_;
};

void cleanse_bytes(void* data, std::size_t size);

template <std::size_t N>
void SecretArray<N>::wipe() {
    cleanse_bytes(bytes_.data(), N);
}

// A secret byte string. Its buffer never grows in place (growth would leave
// an unwiped copy behind): it is sized once, may shrink, and is wiped whole.
class SecretBytes {
  public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size) : bytes_(size, 0) {}
    SecretBytes(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {}
    ~SecretBytes() { clear(); }
    SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {
        other.bytes_.clear();
    }
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
    std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
    // The bytes as the shared helpers take them (HMAC keys and the like).
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    // Drops the tail beyond `size` after wiping it.
    void truncate(std::size_t size);
    // Drops `count` bytes from the front; the buffer is rebuilt and the old one wiped.
    void drop_front(std::size_t count);
    void clear();

  private:
    std::vector<std::uint8_t> bytes_;
};

// A secret text (words, private key hex, WIF, an unsealed file).
class SecretString {
  public:
    SecretString() = default;
    explicit SecretString(std::string_view text) { assign(text); }
    explicit SecretString(const char* text) { assign(text); }
    // Takes the text over and wipes what the source still holds.
    explicit SecretString(std::string&& text);
    ~SecretString() { clear(); }
    SecretString(SecretString&& other) noexcept;
    SecretString& operator=(SecretString&& other) noexcept;
    SecretString(const SecretString&) = delete;
    SecretString& operator=(const SecretString&) = delete;

    const std::string& str() const { return text_; }
    std::string_view view() const { return text_; }
    const char* c_str() const { return text_.c_str(); }
    bool empty() const { return text_.empty(); }
    std::size_t size() const { return text_.size(); }
    bool operator==(std::string_view other) const { return text_ == other; }

    // Replaces the content; the old buffer is wiped first.
    void assign(std::string_view text);
    void clear() { wipe_string(text_); }

  private:
    std::string text_;
};

// A parsed JSON document that may hold secrets; wiped on destruction.
struct SecretJson {
    SecretJson() = default;
    ~SecretJson() { wipe_json_strings(value); }
    SecretJson(const SecretJson&) = delete;
    SecretJson& operator=(const SecretJson&) = delete;

    nlohmann::json value;
};

}  // namespace vn
