// App role, bound wallet id and the bind file.
#include "node/walletcmd/app_binding.h"

#include <mutex>

#include "node/core/data_dir.h"
#include "node/wallet/trel_lines.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/crlf_json.h"
#include "platform/durable_file.h"

namespace vn {
namespace {

// Keeps the process-wide role, app or vault, and ties an app's installation to one wallet id
// through a small JSON file named after its instance. set_app_role fills a shared record under its
// mutex; the file path and the JSON are built from that record, so the role has to be set before
// write_bind or bound_wallet_id uses the file. The id in use lives in the wallet object instead,
// under the wallet lock, and changing it wipes the loaded secrets.
constexpr std::size_t kStemMax = 96;
constexpr std::size_t kBindFileMax = 64 * 1024;  // a binding is three short texts

struct AppBinding {
    std::mutex lock;  // a leaf lock: nothing else is taken while it is held
    bool is_app = false;
    std::string app_name;
    std::string instance;
};

AppBinding& binding() {
    static AppBinding* b = new AppBinding();  // never destroyed: used until exit
    return *b;
}

bool is_ascii_alnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string bind_file_wallet_id() {
    std::string text;
    const std::string path = bind_file_path();
    if (!path_exists(path) || !read_file_text(path, text) || text.size() > kBindFileMax)
        return {};
    nlohmann::json doc = parse_json_or_null(text);
    if (!doc.is_object())
        return {};
    auto id = doc.find("wallet_id");
    return (id != doc.end() && id->is_string()) ? id->get<std::string>() : std::string();
}

}  // namespace

// Each byte is mapped on its own: "/opt/My App" gives "_opt_my_app", and a two-byte UTF-8 letter
// gives "__".
std::string sanitize_instance_name(std::string_view instance) {
    std::string stem;
    stem.reserve(instance.size());
    for (unsigned char c : instance) {
        if (!is_ascii_alnum(c)) {
            stem += '_';
        } else {
            stem += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    }
    // Cuts from the front, so a long path keeps its last folders: a stem of 100 bytes loses its
    // first 4.
    if (stem.size() > kStemMax)
        stem.erase(0, stem.size() - kStemMax);
    return stem.empty() ? "default" : stem;
}

void set_app_role(const std::string& instance, const std::string& app_name) {
    std::lock_guard<std::mutex> hold(binding().lock);
    binding().is_app = true;
    binding().app_name = app_name.empty() ? "App" : app_name;
    binding().instance = instance.empty() ? "." : instance;
}

bool registry_is_app() {
    std::lock_guard<std::mutex> hold(binding().lock);
    return binding().is_app;
}

std::string registry_app_name() {
    std::lock_guard<std::mutex> hold(binding().lock);
    return binding().app_name;
}

std::string registry_instance() {
    std::lock_guard<std::mutex> hold(binding().lock);
    return binding().instance;
}

std::string bind_file_path() {
    const std::string folder = data_dir() + "/binds";
    make_private_dirs(folder);
    return folder + "/" + sanitize_instance_name(registry_instance()) + ".json";
}

std::string bound_wallet_id() {
    if (!registry_is_app())
        return current_wallet_id();
    return bind_file_wallet_id();
}

void write_bind(const std::string& id) {
    if (id.empty() || !registry_is_app())
        return;
    // Binds memory first, then the file. The accessors below each lock the binding mutex, which is
    // not recursive, so it must not be held here.
    set_bound_wallet_id(id);
    const nlohmann::json doc = {
        {"app", registry_app_name()}, {"instance", registry_instance()}, {"wallet_id", id}};
    write_file_atomic(bind_file_path(), crlf_json_text(doc, false));
}

std::string current_wallet_id() {
    return selected_wallet_id();
}

void set_bound_wallet_id(const std::string& id) {
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    TrelWallet& wallet = trel_wallet();
    // Binding the same id again keeps the loaded keys and the generation.
    if (wallet.wallet_id == id)
        return;
    wallet.generation.fetch_add(1);
    wipe_wallet_secrets();
    wallet.wallet_id = id;
}

namespace testing {
void reset_app_binding_for_tests() {
    {
        // The inner scope frees this mutex before set_bound_wallet_id takes the wallet lock, which
        // keeps it a leaf lock.
        std::lock_guard<std::mutex> hold(binding().lock);
        binding().is_app = false;
        binding().app_name.clear();
        binding().instance.clear();
    }
    set_bound_wallet_id("");
}
}  // namespace testing

}  // namespace vn
