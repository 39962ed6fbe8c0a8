// The recall cache file reader.
#include "node/messaging/recall_file_reader.h"

#include <cstdint>
#include <exception>
#include <fstream>

#include "node/core/json_parse.h"  // kJsonMaxDepth
#include "node/messaging/recall_cache.h"

namespace vn {
namespace {

using nlohmann::json;

// Reads the file in one pass through the JSON library's event interface: the
// root object is built as a document, except for the "msg" array, whose chat
// objects (nearly all of a full file) become ParloChat values at once, read
// exactly as chat_from_compact_json reads them. Nesting is bounded like every
// other parse of outside input.
class RecallFileReader {
  public:
    // The document is built straight into root, which must outlive the reader. The false makes the
    // library report a syntax error by returning false instead of throwing.
    explicit RecallFileReader(json& root) : dom_(root, false) {}

    std::vector<ParloChat> messages;  // the valid chats of "msg", in file order

    bool null() { return in_msg() ? chat_other_value() : dom_.null(); }
    bool boolean(bool value) { return in_msg() ? chat_other_value() : dom_.boolean(value); }
    bool number_integer(json::number_integer_t value) {
        return in_msg() ? chat_number(value) : dom_.number_integer(value);
    }
    bool number_unsigned(json::number_unsigned_t value) {
        // The library reports integers without a minus sign here, so an ordinary ts arrives
        // through this handler.
        return in_msg() ? chat_number(static_cast<std::int64_t>(value))
                        : dom_.number_unsigned(value);
    }
    bool number_float(json::number_float_t value, const json::string_t& text) {
        if (!in_msg())
            return dom_.number_float(value, text);
        // Converting a double outside the 64-bit range is undefined, so the bounds stay just below
        // 2^63 (about 9.223e18). 1.7e9 becomes 1700000000; 1e300 gives 0.
        return chat_number(value > -9.2e18 && value < 9.2e18 ? static_cast<std::int64_t>(value)
                                                             : 0);
    }
    bool string(json::string_t& value) {
        return in_msg() ? chat_string(value) : dom_.string(value);
    }
    bool binary(json::binary_t& value) {
        return in_msg() ? chat_other_value() : dom_.binary(value);
    }
    bool key(json::string_t& value) {
        if (in_msg()) {
            // Only keys directly inside a chat object are noted. Keys of an object nested in a
            // chat are ignored, so an inner "id" cannot replace the chat's own.
            if (chat_open_ && depth_ == msg_depth_ + 1)
                field_ = value;
            return true;
        }
        // Remembered so that start_array can recognise the root's "msg" member.
        if (depth_ == 1)
            root_key_ = value;
        return dom_.key(value);
    }

    bool start_object(std::size_t elements) {
        // The depth is raised before anything else looks at it; too deep a nesting returns false,
        // which ends the whole parse.
        if (!open())
            return false;
        if (depth_ == 1)
            root_is_object_ = true;
        if (!in_msg())
            return dom_.start_object(elements);
        // The root object is depth 1, its "msg" array 2, a chat 3 and a container inside a chat 4.
        // Everything left by the previous chat is reset here, as that one may have been moved
        // away.
        if (depth_ == msg_depth_ + 1) {
            chat_open_ = true;
            chat_ = ParloChat{};
            id_is_string_ = false;
            field_.clear();
        } else {
            chat_container_value();
        }
        return true;
    }
    bool end_object() {
        if (!in_msg()) {
            --depth_;
            return dom_.end_object();
        }
        if (chat_open_ && depth_ == msg_depth_ + 1) {
            chat_open_ = false;
            // The flag is needed beside the empty test: when a later "id" is not a string,
            // chat_.id still holds the earlier text, but the chat must not count.
            if (id_is_string_ && !chat_.id.empty() && !chat_.text.empty())
                messages.push_back(std::move(chat_));
        }
        --depth_;
        return true;
    }
    bool start_array(std::size_t elements) {
        if (!open())
            return false;
        // From here on events bypass the document until this array closes. The document has
        // already received the key "msg" but gets no value for it, so that member stays null and
        // the chats are found only in messages.
        if (!in_msg() && root_is_object_ && depth_ == 2 && root_key_ == "msg") {
            msg_depth_ = depth_;
            return true;
        }
        if (!in_msg())
            return dom_.start_array(elements);
        chat_container_value();
        return true;
    }
    bool end_array() {
        if (!in_msg()) {
            --depth_;
            return dom_.end_array();
        }
        // Only the end of the "msg" array itself matches this depth; arrays nested deeper just
        // lower the counter. Later root members then go to the document again.
        if (depth_ == msg_depth_)
            msg_depth_ = 0;
        --depth_;
        return true;
    }

    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& error) {
        return dom_.parse_error(position, token, error);
    }

  private:
    bool open() { return ++depth_ <= kJsonMaxDepth; }
    // Zero can stand for outside because the array is only ever entered at depth 2.
    bool in_msg() const { return msg_depth_ != 0; }
    bool at_chat_field() const { return chat_open_ && depth_ == msg_depth_ + 1; }

    // Null for "id", "ts" and unknown members: the first two are handled by the callers, and
    // unknown ones are passed over.
    std::string* text_field() {
        if (field_ == "ty")
            return &chat_.type;
        if (field_ == "tx")
            return &chat_.text;
        if (field_ == "who")
            return &chat_.name;
        if (field_ == "h")
            return &chat_.handle;
        if (field_ == "loc")
            return &chat_.location;
        if (field_ == "root")
            return &chat_.root;
        if (field_ == "to")
            return &chat_.to_handle;
        if (field_ == "nt")
            return &chat_.notice;
        return nullptr;
    }

    // As in a document, the last value of a member counts: a value of
    // another type than the member's own leaves the member unset.
    void clear_field() {
        if (field_ == "id")
            id_is_string_ = false;
        else if (field_ == "ts")
            chat_.ts = 0;
        else if (std::string* text = text_field())
            text->clear();
    }
    bool chat_other_value() {
        if (at_chat_field())
            clear_field();
        return true;
    }
    // A container opened as the value of a chat member.
    void chat_container_value() {
        // The container has already raised the depth by one, so a direct member value sits at two
        // below the array, not one.
        if (chat_open_ && depth_ == msg_depth_ + 2)
            clear_field();
    }
    bool chat_string(json::string_t& value) {
        if (!at_chat_field())
            return true;
        if (field_ == "id") {
            chat_.id = std::move(value);
            id_is_string_ = true;
        } else if (field_ == "ts") {
            chat_.ts = 0;
        } else if (std::string* text = text_field()) {
            *text = std::move(value);
        }
        return true;
    }
    bool chat_number(std::int64_t value) {
        if (!at_chat_field())
            return true;
        if (field_ == "ts") {
            chat_.ts = value;
            return true;
        }
        // A number is wrong for every member but "ts", so it clears the field: "id": 7 makes the
        // chat invalid, "tx": 7 leaves its text empty.
        return chat_other_value();
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::size_t depth_ = 0;
    std::size_t msg_depth_ = 0;  // depth of the root's "msg" array while inside it
    bool root_is_object_ = false;
    std::string root_key_;
    bool chat_open_ = false;
    bool id_is_string_ = false;
    std::string field_;
    ParloChat chat_;
};

}  // namespace

// The text is read in one step (the file is no secret).
RecallFileRead read_recall_file(const std::string& path, std::string& text, std::size_t max_bytes) {
    text.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return RecallFileRead::Unreadable;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0)
        return RecallFileRead::Unreadable;
    // Checked before the buffer is sized, so an oversized file costs no memory. It has its own
    // result because the caller moves such a file aside but leaves an unreadable one in place.
    if (static_cast<std::uint64_t>(size) > max_bytes)
        return RecallFileRead::TooLarge;
    text.resize(static_cast<std::size_t>(size));
    in.seekg(0, std::ios::beg);
    in.read(text.data(), size);
    // A short read counts as unreadable, so a partial text is not taken for a damaged file. An
    // empty file reads successfully and then fails in the parser.
    return static_cast<std::streamoff>(in.gcount()) == size ? RecallFileRead::Read
                                                            : RecallFileRead::Unreadable;
}

// A discarded value means the text was too large or not valid JSON. Valid JSON of another kind,
// such as null or an array, is returned as it is, and the caller has to check for an object.
json parse_recall_file(const std::string& text, std::vector<ParloChat>& messages,
                       std::size_t max_bytes) {
    json root;
    if (text.size() > max_bytes)
        return json(json::value_t::discarded);
    RecallFileReader reader(root);
    try {
        if (!json::sax_parse(text.begin(), text.end(), &reader))
            return json(json::value_t::discarded);
    } catch (const std::exception&) {
        return json(json::value_t::discarded);
    }
    // Handed over only after the whole text parsed, so on failure the caller's vector is
    // untouched.
    messages = std::move(reader.messages);
    return root;
}

}  // namespace vn
