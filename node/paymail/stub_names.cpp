// The stub view of the names file: {"names": {}} until a file with a "names"
// object is read. A legacy copy is taken over only when the data directory
// has no names file, and then through a temporary file and a rename.
#include "node/paymail/stub_names.h"

#include <nlohmann/json.hpp>

#include <mutex>

#include "node/core/data_dir.h"
#include "node/core/json_parse.h"
#include "node/core/text_helpers.h"
#include "node/paymail/paymail_names.h"
#include "platform/durable_file.h"

namespace vn {
namespace {

using nlohmann::json;

struct StubView {
    std::mutex lock;
    json value;  // null before the first load
};

StubView& stub_view() {
    static StubView* view = new StubView();
    return *view;
}

std::string stub_text_of(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string normalise_stub_alias(std::string_view text) {
    std::string t = trim_copy(text);
    if (!t.empty() && (t.front() == '@' || t.front() == '$'))
        t = trim_copy(std::string_view(t).substr(1));
    t = trim_copy(std::string_view(t).substr(0, t.find('@')));
    return to_lower_copy(t);
}

void load_paymail_names() {
    StubView& s = stub_view();
    std::lock_guard<std::mutex> hold(s.lock);
    s.value = {{"names", json::object()}};
    std::string text;
    if (read_file_text(paymail_names_path(), text)) {
        json parsed = parse_json_bounded(text);
        if (parsed.is_object() && parsed.contains("names") && parsed["names"].is_object())
            s.value = std::move(parsed);
        return;
    }
    if (path_exists(paymail_names_path()) ||
        !read_file_text(userinfo_path("velkonode_paymail.json"), text))
        return;
    json parsed = parse_json_bounded(text);
    if (!parsed.is_object())
        return;
    s.value = std::move(parsed);
    make_private_dirs(data_dir());
    write_file_atomic(paymail_names_path(), s.value.dump(2));
}

bool lookup_paymail_name(const std::string& handle, std::string& pubkey, std::string& address) {
    pubkey.clear();
    address.clear();
    const std::string alias = normalise_stub_alias(handle);
    if (alias.empty())
        return false;
    StubView& s = stub_view();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.value.is_object() || !s.value.contains("names") || !s.value["names"].is_object())
        return false;
    const json& names = s.value["names"];
    const auto it = names.find(alias);
    if (it == names.end() || !it->is_object())
        return false;
    pubkey = stub_text_of(*it, "pubkey");
    address = stub_text_of(*it, "address");
    return !pubkey.empty();
}

}  // namespace vn
