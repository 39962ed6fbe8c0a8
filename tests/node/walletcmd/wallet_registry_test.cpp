// The named-wallet registry on a temporary data folder: stems, ids and
// wallet paths; wallets.json and bind file bytes; add, list, rename, remove
// and active; the start-up binding; the one-time legacy move; and the file
// lock between two real processes.
#include "node/walletcmd/wallet_registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/nested_json.h"
#include "tests/node/walletcmd/walletcmd_fixture.h"

namespace vn {
namespace {

using nlohmann::json;
using test::WalletCommandTest;

class RegistryTest : public WalletCommandTest {
  protected:
    static void write_registry_text(const std::string& text) {
        ASSERT_TRUE(write_file_text(registry_file_path(), text));
    }

    static std::vector<std::string> listed_ids() {
        std::vector<std::string> ids;
        for (const WalletRegistryEntry& e : list_registry_wallets())
            ids.push_back(e.id + "=" + e.name);
        return ids;
    }

    // Start-up again as a fresh process would do it.
    static void restart() {
        forget_everything();
        open_wallet_registry("/opt/VelkoNode", "VelkoNode");
    }
};

TEST(RegistryNames, InstanceStems) {
    const std::string long_tail(100, 'a');
    const struct {
        std::string instance, stem;
    } cases[] = {
        {"C:\\Apps\\Chat", "c__apps_chat"},
        {"/opt/VelkoNode", "_opt_velkonode"},
        {"", "default"},
        {".", "_"},
        {" /\\ ", "____"},
        {"/home/Zo\xc3\xab", "_home_zo__"},
        {"/x" + long_tail, std::string(96, 'a')},
        {"AB/" + long_tail.substr(0, 95), "_" + long_tail.substr(0, 95)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitize_instance_name(c.instance), c.stem) << c.instance;
}

TEST(RegistryNames, WalletIdsAreTimeStampsAndNeverRepeat) {
    const long long before = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    std::string previous;
    for (int i = 0; i < 200; ++i) {
        const std::string id = new_wallet_id();
        ASSERT_EQ(id[0], 'w');
        ASSERT_EQ(id.find_first_not_of("0123456789", 1), std::string::npos) << id;
        ASSERT_GE(std::stoll(id.substr(1)), before);
        if (!previous.empty()) {
            ASSERT_GT(std::stoll(id.substr(1)), std::stoll(previous.substr(1)));
        }
        previous = id;
    }
}

TEST_F(RegistryTest, WalletPathsStayInsideTheirFolder) {
    const struct {
        std::string id;
        bool allowed;
    } cases[] = {
        {"w1700000000000", true},
        {"..x", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"../w1", false},
        {"a\\b", false},
        {std::string("w1\0x", 4), false},
    };
    for (const auto& c : cases) {
        const std::string path = wallet_file_path(c.id);
        EXPECT_EQ(path, c.allowed ? data_dir() + "/wallets/" + c.id + "/wallet.json" : "") << c.id;
    }
}

TEST_F(RegistryTest, FreshStartCreatesOnlyTheLockFileAndBindsFolder) {
    namespace fs = std::filesystem;
    EXPECT_TRUE(fs::is_regular_file(data_path("wallets.lock")));
    EXPECT_EQ(fs::file_size(data_path("wallets.lock")), 0u);
    EXPECT_TRUE(fs::is_directory(data_path("binds")));
    EXPECT_TRUE(fs::is_empty(data_path("binds")));
    EXPECT_FALSE(fs::exists(registry_file_path()));
    EXPECT_EQ(current_wallet_id(), "");
    EXPECT_EQ(bound_wallet_id(), "");
    EXPECT_TRUE(list_registry_wallets().empty());
}

TEST_F(RegistryTest, AddWritesTheRegistryWithCrLfAndBindsInMemory) {
    write_registry_text("[]");  // not an object: read as empty
    const std::string a = add_registry_wallet("Caf\xc3\xa9");
    const std::string b = add_registry_wallet("");
    EXPECT_EQ(current_wallet_id(), b);
    EXPECT_EQ(bound_wallet_id(), "");  // in memory only; the bind file is the caller's
    EXPECT_TRUE(std::filesystem::is_directory(data_path("wallets/" + a)));
    EXPECT_EQ(file_text(registry_file_path()),
              "{\r\n  \"wallets\": [\r\n    {\r\n      \"id\": \"" + a +
                  "\",\r\n      \"name\": \"Caf\xc3\xa9\"\r\n    },\r\n    {\r\n      \"id\": \"" +
                  b + "\",\r\n      \"name\": \"" + b + "\"\r\n    }\r\n  ]\r\n}\r\n");
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{a + "=Caf\xc3\xa9", b + "=" + b}));
    EXPECT_EQ(wallet_display_name(a), "Caf\xc3\xa9");
    EXPECT_EQ(wallet_display_name("w404"), "w404");
}

TEST_F(RegistryTest, ForeignMembersAndEntriesSurviveARewrite) {
    write_registry_text(
        R"({"active":"w2","vault":{"v":1},"wallets":[7,{"name":"no id"},)"
        R"({"id":"w1","name":"","extra":true},{"id":"w2","name":"Two"},{"id":5}]})");
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"w1=w1", "w2=Two"}));
    const std::string added = add_registry_wallet("Three");
    json reg = file_json(registry_file_path());
    EXPECT_EQ(reg["vault"], json({{"v", 1}}));
    EXPECT_EQ(reg["active"], "w2");  // an app never moves "active" when it adds
    ASSERT_EQ(reg["wallets"].size(), 6u);
    EXPECT_EQ(reg["wallets"][0], 7);
    EXPECT_EQ(reg["wallets"][2], json({{"id", "w1"}, {"name", ""}, {"extra", true}}));
    EXPECT_EQ(reg["wallets"][5], json({{"id", added}, {"name", "Three"}}));
}

TEST_F(RegistryTest, DeeplyNestedRegistryIsReadAsNoneAndLeftAlone) {
    // A registry nested far past any real one (a hostile or broken file) is
    // read like any unreadable registry: no wallets, and start-up survives it
    // without rewriting the file.
    const std::string deep = R"({"wallets":[{"id":"w1","name":"One"}],"vault":)" +
                             test::nested_arrays(test::kHostileDepth) + "}";
    write_registry_text(deep);
    restart();
    EXPECT_TRUE(list_registry_wallets().empty());
    EXPECT_EQ(current_wallet_id(), "");
    EXPECT_TRUE(file_text(registry_file_path()) == deep);
}

TEST_F(RegistryTest, RemoveMovesActiveAndTheBinding) {
    const struct {
        std::string registry, remove, bound_before;
        json wallets_after;
        std::string active_after, bound_after;
    } cases[] = {
        // The active one goes: the first remaining object entry becomes active,
        // and so does the binding when it named the removed wallet.
        {R"({"active":"w1","wallets":[{"id":"w1"},{"id":"w2"},{"id":"w3"}]})", "w1", "w1",
         json::parse(R"([{"id":"w2"},{"id":"w3"}])"), "w2", "w2"},
        // The only one goes: "active" becomes empty.
        {R"({"active":"w1","wallets":[{"id":"w1"}]})", "w1", "w1", json::array(), "", ""},
        // Another one goes: "active" and the binding stay; non-objects stay.
        {R"({"active":"w1","wallets":["x",{"id":"w1"},{"id":"w2"},{"id":"w2"}]})", "w2", "w1",
         json::parse(R"(["x",{"id":"w1"}])"), "w1", "w1"},
        // First remaining element is not an object: "active" becomes empty.
        {R"({"active":"w1","wallets":[{"id":"w1"},"x"]})", "w1", "w9", json::parse(R"(["x"])"), "",
         "w9"},
    };
    for (const auto& c : cases) {
        write_registry_text(c.registry);
        set_bound_wallet_id(c.bound_before);
        EXPECT_TRUE(remove_registry_wallet(c.remove));
        json reg = file_json(registry_file_path());
        EXPECT_EQ(reg["wallets"], c.wallets_after) << c.registry;
        EXPECT_EQ(reg["active"], c.active_after) << c.registry;
        EXPECT_EQ(current_wallet_id(), c.bound_after) << c.registry;
    }
    const std::string before = file_text(registry_file_path());
    EXPECT_FALSE(remove_registry_wallet(""));
    EXPECT_EQ(file_text(registry_file_path()), before);
}

TEST_F(RegistryTest, RenameUsesTheLoadedWalletsAlias) {
    write_registry_text(
        R"({"wallets":[{"id":"w1","name":"a"},{"id":"w2","name":"b"},{"id":"w1"}]})");
    const std::string before = file_text(registry_file_path());
    rename_registry_wallet("w1");  // no alias loaded: nothing at all
    EXPECT_EQ(file_text(registry_file_path()), before);
    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        trel_wallet().paymail_alias = "zoe";
    }
    rename_registry_wallet("");
    EXPECT_EQ(file_text(registry_file_path()), before);
    rename_registry_wallet("w1");
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"w1=zoe", "w2=b", "w1=zoe"}));
}

TEST_F(RegistryTest, SelectionIsWrittenOnlyInTheVaultRole) {
    write_registry_text(R"({"active":"w1","wallets":[{"id":"w1"},{"id":"w2"}]})");
    set_active_wallet("w2");
    EXPECT_EQ(current_wallet_id(), "w2");
    EXPECT_EQ(file_json(registry_file_path())["active"], "w1");
    EXPECT_FALSE(std::filesystem::exists(bind_file_path()));

    vn::testing::reset_app_binding_for_tests();  // the vault role
    set_active_wallet("w2");
    EXPECT_EQ(file_json(registry_file_path())["active"], "w2");
    write_bind("w1");  // a vault has no bind file
    EXPECT_EQ(current_wallet_id(), "w2");
}

TEST_F(RegistryTest, BindFileFormAndStartUpBinding) {
    // Exactly one wallet and no bind file: bound at start-up, bind file written.
    write_registry_text(R"({"wallets":[{"id":"w1","name":"One"}]})");
    restart();
    EXPECT_EQ(current_wallet_id(), "w1");
    EXPECT_EQ(bind_file_path(), data_dir() + "/binds/_opt_velkonode.json");
    EXPECT_EQ(file_text(bind_file_path()),
              "{\r\n  \"app\": \"VelkoNode\",\r\n  \"instance\": \"/opt/VelkoNode\",\r\n"
              "  \"wallet_id\": \"w1\"\r\n}");

    // Two wallets: the bind file decides; without one, nothing is bound.
    write_registry_text(R"({"wallets":[{"id":"w1"},{"id":"w2"}]})");
    write_bind("w2");
    restart();
    EXPECT_EQ(current_wallet_id(), "w2");
    ASSERT_EQ(::unlink(bind_file_path().c_str()), 0);
    restart();
    EXPECT_EQ(current_wallet_id(), "");
    EXPECT_FALSE(std::filesystem::exists(bind_file_path()));

    // A bind file that names no string id is no binding.
    for (const char* text : {R"({"wallet_id":5})", "[]", "{", R"({"app":"x"})"}) {
        ASSERT_TRUE(write_file_text(bind_file_path(), text));
        restart();
        EXPECT_EQ(current_wallet_id(), "") << text;
        EXPECT_EQ(bound_wallet_id(), "") << text;
    }
}

TEST_F(RegistryTest, LegacyKeystoreMovesInOnce) {
    const std::string legacy = data_path("velkonode_trel.json");
    ASSERT_TRUE(write_file_text(legacy, "{\"priv\":\"legacy bytes\"}"));
    restart();
    json reg = file_json(registry_file_path());
    ASSERT_EQ(reg["wallets"].size(), 1u);
    const std::string id = reg["wallets"][0]["id"];
    EXPECT_EQ(reg["wallets"][0]["name"], "Wallet 1");
    EXPECT_EQ(reg["active"], id);
    EXPECT_FALSE(path_exists(legacy));
    EXPECT_EQ(file_text(wallet_file_path(id)), "{\"priv\":\"legacy bytes\"}");
    EXPECT_EQ(current_wallet_id(), id);  // the only wallet: bound at start-up

    // A second older file with a non-empty registry stays where it is.
    ASSERT_TRUE(write_file_text(legacy, "second"));
    const std::string registry_before = file_text(registry_file_path());
    restart();
    EXPECT_EQ(file_text(legacy), "second");
    EXPECT_EQ(file_text(registry_file_path()), registry_before);
}

TEST_F(RegistryTest, LegacyKeystoreThatCannotMoveIsNotRegistered) {
    const std::string legacy = data_path("velkonode_trel.json");
    ASSERT_TRUE(write_file_text(legacy, "keystore"));
    ASSERT_TRUE(write_file_text(data_path("wallets"), "a file where the folder belongs"));
    restart();
    EXPECT_TRUE(list_registry_wallets().empty());
    EXPECT_FALSE(path_exists(registry_file_path()));
    EXPECT_EQ(file_text(legacy), "keystore");
    EXPECT_EQ(current_wallet_id(), "");
}

// True once /proc/locks shows a process waiting for a lock on the inode.
bool someone_waits_on(ino_t inode) {
    std::ifstream locks("/proc/locks");
    std::string line;
    const std::string needle = std::string(":").append(std::to_string(inode)) + " ";
    while (std::getline(locks, line)) {
        if (line.find("->") != std::string::npos && line.find(needle) != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(RegistryTest, SecondProcessWaitsForTheFileLock) {
    const std::string marker = data_path("released-by-parent");
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child: wait until the parent holds the lock, then take it. It
        // must only get it after the parent wrote the marker and let go.
        char byte;
        if (::read(go[0], &byte, 1) != 1)
            ::_exit(3);
        registry_lock();
        const bool after_release = path_exists(marker);
        registry_unlock();
        ::_exit(after_release ? 0 : 1);
    }
    registry_lock();
    registry_lock();  // nested: still one byte lock, released at the outermost level
    ASSERT_EQ(::write(go[1], "x", 1), 1);
    struct stat info {};
    ASSERT_EQ(::stat(registry_lock_file_path().c_str(), &info), 0);
    bool waited = false;
    for (int i = 0; i < 2000 && !waited; ++i) {
        waited = someone_waits_on(info.st_ino);
        if (!waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    registry_unlock();
    EXPECT_TRUE(waited) << "the second process never queued for the lock";
    ASSERT_TRUE(write_file_text(marker, "1"));
    registry_unlock();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::close(go[0]);
    ::close(go[1]);
}

}  // namespace
}  // namespace vn
