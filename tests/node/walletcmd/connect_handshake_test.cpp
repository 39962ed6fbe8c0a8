// The connect handshake against a stand-in wallet program (a thread that
// answers the request file as told): approval, denial, silence and replies
// of the wrong form; the request file's form; and the cases that make no
// request at all.
#include "node/walletcmd/connect_handshake.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "node/wallet/keystore.h"
#include "node/walletcmd/wallet_program.h"
#include "tests/node/walletcmd/walletcmd_fixture.h"

namespace vn {
namespace {

using nlohmann::json;
using test::output_lines;
using test::trel_line;
using test::WalletCommandTest;

// Answers the first new request that appears in the connect folder with
// `reply` (nothing when empty), as the wallet program would; requests of
// earlier handshakes stay in the folder and are left alone.
class StandInApprover {
  public:
    // The ids already in the folder are noted before the thread starts, so the approver must be
    // built before the handshake it is to answer; a request written earlier would count as old.
    // The thread starts in the body, when the members it reads through `this` are complete.
    explicit StandInApprover(std::string reply) : reply_(std::move(reply)), seen_(request_names()) {
        thread_ = std::thread([this] { run(); });
    }
    // Without the flag, a thread that saw no request would poll for ever and join would hang. The
    // join is needed even after run has returned, because destroying a joinable std::thread ends
    // the process.
    ~StandInApprover() {
        stop_ = true;
        thread_.join();
    }
    // The thread holds a pointer to this object, so a copy could not take it over.
    StandInApprover(const StandInApprover&) = delete;
    StandInApprover& operator=(const StandInApprover&) = delete;

    // Request ids in the connect folder.
    static std::set<std::string> request_names() {
        std::set<std::string> ids;
        std::error_code ec;
        // With the error code overload, a connect folder that does not exist yet gives an empty
        // set instead of an exception.
        for (const auto& entry : std::filesystem::directory_iterator(data_dir() + "/connect", ec)) {
            const std::string name = entry.path().filename().string();
            // 9 is the length of ".req.json". "abc.req.json" has 12 characters, so the cut is at 3
            // and the id is "abc". A shorter name is compared from its start and does not match;
            // the check also keeps the subtraction from wrapping round.
            const std::size_t cut = name.size() > 9 ? name.size() - 9 : 0;
            if (name.compare(cut, std::string::npos, ".req.json") == 0)
                ids.insert(name.substr(0, cut));
        }
        return ids;
    }

  private:
    // Polls every 20 ms until a request turns up that was not there at construction, then ends
    // after that one. A second request during the same lifetime would get no answer.
    void run() {
        while (!stop_) {
            for (const std::string& id : request_names()) {
                if (seen_.count(id) != 0)
                    continue;
                // The reply file carries the id of the request, which is how read_connect_reply
                // finds it. An empty reply writes nothing, so the handshake meets a program that
                // saw the request and stayed silent.
                if (!reply_.empty())
                    write_file_text(data_dir() + "/connect/" + id + ".rep.json", reply_);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::string reply_;
    std::set<std::string> seen_;
    // Set by the destructor on the test's thread and read by run on its own, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class ConnectTest : public WalletCommandTest {
  protected:
    // Shortens the handshake's wait for the wallet program's answer.
    static void set_connect_wait(int ms) {
        std::string error;
        ASSERT_TRUE(apply_settings_json(
            R"({"wallet_program":{"connect_wait_ms":)" + std::to_string(ms) + "}}", error))
            << error;
    }

    // What one handshake gives back: the text trel_connect returns and the lines it printed
    // meanwhile.
    struct Outcome {
        std::string result;
        std::vector<std::string> lines;
    };

    // The flag decides whether standard output passes for a console or a pipe, which changes the
    // lines printed. The capture must be in place before trel_connect runs.
    static Outcome connect(bool console) {
        Outcome out;
        test::CapturedStdout captured(console);
        out.result = trel_connect();
        out.lines = output_lines(captured.text());
        return out;
    }
};

TEST_F(ConnectTest, RepliesOfEveryForm) {
    // JSON that is cut off counts as no reply yet, so the handshake keeps waiting; complete JSON
    // of the wrong form is a denial. Approval takes the boolean true, not 1 or "true", and a
    // wallet_id that is not a string spoils it. A missing or empty wallet_id still gives "ok" but
    // leaves the binding at w0, and an unknown member such as note does no harm.
    const struct {
        std::string text;  // empty: no reply file
        std::string state, bound_after;
    } cases[] = {
        {"", "pending", "w0"},
        {"{\"ok\": tr", "pending", "w0"},
        {"[true]", "denied", "w0"},
        {"\"ok\"", "denied", "w0"},
        {"{}", "denied", "w0"},
        {R"({"ok":false,"wallet_id":"w9"})", "denied", "w0"},
        {R"({"ok":"true","wallet_id":"w9"})", "denied", "w0"},
        {R"({"ok":1,"wallet_id":"w9"})", "denied", "w0"},
        {R"({"ok":true,"wallet_id":9})", "denied", "w0"},
        {R"({"ok":true})", "ok", "w0"},
        {R"({"ok":true,"wallet_id":""})", "ok", "w0"},
        {R"({"ok":true,"wallet_id":"w9","note":[1]})", "ok", "w9"},
    };
    for (const auto& c : cases) {
        // Starting from w0 makes a change of binding visible, and a new id per case keeps the
        // reply of an earlier case from being read again.
        write_bind("w0");
        const std::string id = new_wallet_id();
        if (!c.text.empty()) {
            ASSERT_TRUE(write_file_text(connect_folder() + "/" + id + ".rep.json", c.text));
        }
        EXPECT_EQ(read_connect_reply(id), c.state) << c.text;
        // The current wallet and the binding have to move together, or stay together.
        EXPECT_EQ(current_wallet_id(), c.bound_after) << c.text;
        EXPECT_EQ(bound_wallet_id(), c.bound_after) << c.text;
    }
    // An empty id is denied at once; "pending" would keep a caller waiting for a request that was
    // not made.
    EXPECT_EQ(read_connect_reply(""), "denied");
}

TEST_F(ConnectTest, RequestFileForm) {
    // Taken before the request is written, so it is a lower bound for the timestamp.
    const long long before = std::time(nullptr);
    const std::string id = write_connect_request();
    ASSERT_FALSE(id.empty());
    const std::string text = file_text(connect_folder() + "/" + id + ".req.json");
    const json request = json::parse(text);
    ASSERT_TRUE(request["ts"].is_number_integer());
    EXPECT_GE(request["ts"].get<long long>(), before);
    // The whole text is pinned, with sorted keys, CRLF line ends and no final line end. The clock
    // is not fixed here, so ts is copied from the file itself, having been checked on its own
    // above.
    EXPECT_EQ(text, "{\r\n  \"app\": \"VelkoNode\",\r\n  \"exe\": \"" + executable_path() +
                        "\",\r\n  \"id\": \"" + id +
                        "\",\r\n  \"instance\": \"/opt/VelkoNode\",\r\n  \"ts\": " +
                        request["ts"].dump() + "\r\n}");
    // A second request must get an id of its own, or its reply could be mistaken for that of the
    // first.
    EXPECT_NE(write_connect_request(), id);
}

TEST_F(ConnectTest, NoRequestInTheVaultRoleOrWhenTheBoundWalletLoads) {
    // Dropping the app binding puts the process in the vault role, where the request comes back as
    // an empty id and trel_connect answers with an error.
    vn::testing::reset_app_binding_for_tests();
    EXPECT_EQ(write_connect_request(), "");
    Outcome vault = connect(false);
    EXPECT_EQ(vault.result, "error: connect is for apps, not the Trel vault.");
    EXPECT_EQ(vault.lines, std::vector<std::string>{trel_line({"error", vault.result})});

    // Opening the registry for an app ends the vault role, and the restored wallet is then bound
    // and loads. That is enough for success, without asking the wallet program.
    open_wallet_registry("/opt/VelkoNode", "VelkoNode");
    restore_abandon();
    Outcome bound = connect(true);
    EXPECT_EQ(bound.result, "success");
    EXPECT_EQ(bound.lines, std::vector<std::string>{trel_line({"paymail"})});
    // Looked at after both attempts, so it covers the vault refusal as well as the wallet that was
    // already bound.
    EXPECT_TRUE(StandInApprover::request_names().empty());
}

// The wallet program is looked for beside the executable, then one folder
// up, and only then at the configured path.
TEST_F(ConnectTest, TheWalletProgramIsFoundBesideTheExecutableOrOneFolderUp) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(dir_.path()) / "install";
    const fs::path exe_folder = root / "bin";
    const fs::path beside = exe_folder / kWalletProgramFile;
    const fs::path above = root / kWalletProgramFile;
    const fs::path configured = fs::path(dir_.path()) / "elsewhere" / "trel-program";
    fs::create_directories(exe_folder);
    fs::create_directories(configured.parent_path());
    // Puts a runnable file in place or makes sure there is none. Removing first clears what the
    // previous case left, and the error code swallows the case of nothing to remove. owner_all
    // sets the execute bit, which the search asks for.
    const auto place = [](const fs::path& file, bool present) {
        std::error_code ec;
        fs::remove(file, ec);
        if (!present)
            return;
        ASSERT_TRUE(write_file_text(file.string(), "#!/bin/sh\n"));
        fs::permissions(file, fs::perms::owner_all);
    };
    // The configured program exists throughout, so the cases that expect "" fail because of the
    // setting and not for lack of a file. The relative setting finds nothing although that path
    // does exist under the test folder.
    place(configured, true);
    const struct {
        const char* name;
        bool beside, above;
        std::string setting;
        std::string found;
    } cases[] = {
        {"beside", true, false, "", beside.string()},
        {"one folder up", false, true, "", above.string()},
        {"both: the one beside", true, true, "", beside.string()},
        {"beside before the setting", true, false, configured.string(), beside.string()},
        {"one folder up before the setting", false, true, configured.string(), above.string()},
        {"neither: the setting", false, false, configured.string(), configured.string()},
        {"neither and no setting", false, false, "", ""},
        {"neither and a relative setting", false, false, "elsewhere/trel-program", ""},
    };
    for (const auto& c : cases) {
        // Files and settings last from one case to the next, so both places and the setting are
        // put in order each time.
        place(beside, c.beside);
        place(above, c.above);
        std::string error;
        ASSERT_TRUE(
            apply_settings_json(json{{"wallet_program", {{"path", c.setting}}}}.dump(), error))
            << error;
        EXPECT_EQ(wallet_program_to_start(exe_folder.string()), c.found) << c.name;
    }
    // A folder, or a file that cannot be run, of that name beside VNS does not
    // hide the program one folder up, nor the setting.
    std::string error;
    ASSERT_TRUE(apply_settings_json(
        json{{"wallet_program", {{"path", configured.string()}}}}.dump(), error))
        << error;
    place(beside, false);
    place(above, false);
    // Written without place, so it lacks the execute bit. The name beside the executable becomes a
    // folder instead; folders normally do have that bit, so a test of permission alone would not
    // rule one out.
    ASSERT_TRUE(write_file_text(above.string(), "not a program\n"));
    fs::permissions(above, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(beside);
    EXPECT_EQ(wallet_program_to_start(exe_folder.string()), configured.string());
    // The folder beside still stands, and the search must pass over it to the file above, now
    // runnable, before it turns to the setting.
    place(above, true);
    EXPECT_EQ(wallet_program_to_start(exe_folder.string()), above.string());
    fs::remove(beside);
}

TEST_F(ConnectTest, HandshakeWithTheStandInApprover) {
    const std::string pending = trel_line({"connect-pending", "Approve the connect in Trel."});
    const std::string waiting = "Waiting for Trel to approve this app...";
    const std::string timeout_error =
        "error: Trel did not approve in time. Open Trel and try Connect again.";
    // Results by reply. A denial and a reply of the wrong form look the same to the user, while
    // silence gets its own "timeout" event. The last two cases are approved but fail at loading,
    // so they print an error without a connect-denied line.
    const struct {
        std::string name, reply;  // reply: "$id" stands for the restored wallet's id
        bool lock_wallet;
        std::string result;
        std::vector<std::string> tail;  // lines after the pending line (pipe)
    } cases[] = {
        {"approved", R"({"ok":true,"wallet_id":"$id"})", false, "success", {}},
        {"denied",
         R"({"ok":false})",
         false,
         "error: connect denied in Trel.",
         {trel_line({"connect-denied", "denied"}),
          trel_line({"error", "error: connect denied in Trel."})}},
        {"wrong form",
         R"({"ok":"yes"})",
         false,
         "error: connect denied in Trel.",
         {trel_line({"connect-denied", "denied"}),
          trel_line({"error", "error: connect denied in Trel."})}},
        {"silence",
         "",
         false,
         timeout_error,
         {trel_line({"connect-denied", "timeout"}), trel_line({"error", timeout_error})}},
        {"approved without an id",
         R"({"ok":true})",
         false,
         "error: approved, but the wallet would not load.",
         {trel_line({"error", "error: approved, but the wallet would not load."})}},
        {"approved but locked",
         R"({"ok":true,"wallet_id":"$id"})",
         true,
         "error: This wallet is locked. Open it in Trel.",
         {trel_line({"error", "error: This wallet is locked. Open it in Trel."})}},
    };
    for (const auto& c : cases) {
        for (bool console : {false, true}) {
            // Restoring makes a wallet the approver can name, and unbinding it leaves the app
            // without one, so that connect has to ask.
            const std::string id = restore_abandon();
            run("trel unbind");
            if (c.lock_wallet) {
                // Overwrites the wallet file with a locked form. The approval still goes through,
                // and the failure comes from loading the wallet.
                ASSERT_TRUE(
                    write_file_text(wallet_file_path(id), R"({"lock":"VN-LOCK1","ct":"00"})"));
            }
            // The id is known only after the restore, so it is filled in here; 3 is the length of
            // "$id".
            std::string reply = c.reply;
            if (reply.find("$id") != std::string::npos)
                reply.replace(reply.find("$id"), 3, id);
            // A silent program costs the whole wait; an answering one only a poll.
            set_connect_wait(reply.empty() ? 1000 : 10000);
            Outcome out;
            {
                // The approver must exist before connect so that it tells the new request from old
                // ones. The inner scope joins its thread before the checks, so none runs on into
                // the next round.
                StandInApprover approver(reply);
                out = connect(console);
            }
            EXPECT_EQ(out.result, c.result) << c.name;
            // The expected lines are built in the order of printing: the pending event, the
            // waiting text on a console, the tail of the case, then what a loaded wallet adds.
            std::vector<std::string> expected = {pending};
            if (console)
                expected.push_back(waiting);
            expected.insert(expected.end(), c.tail.begin(), c.tail.end());
            if (c.result == "success") {
                EXPECT_EQ(current_wallet_id(), id);
                EXPECT_EQ(bound_wallet_id(), id);
                EXPECT_EQ(trel_wallet().current_address, address_at("m/44'/236'/1'/0/0"));
                // The loaded wallet's paymail announcement (no alias yet).
                expected.push_back(trel_line({"paymail"}));
                if (console)
                    expected.push_back("Connected to Trel wallet Restored");
                else {  // the profile status lines of the loaded wallet follow
                    // The profile lines after the announcement are not pinned here. The list is
                    // first required to be longer than the expected one, then cut to its length so
                    // that the comparison covers the known start.
                    ASSERT_GT(out.lines.size(), expected.size());
                    out.lines.resize(expected.size());
                }
            } else if (c.reply.find("$id") == std::string::npos) {
                // A reply that names no wallet must leave the app unbound. The locked case is left
                // out of this check because its reply did name one.
                EXPECT_EQ(bound_wallet_id(), "") << c.name;
            }
            EXPECT_EQ(out.lines, expected) << c.name << (console ? " (console)" : " (pipe)");
        }
    }
}

}  // namespace
}  // namespace vn
