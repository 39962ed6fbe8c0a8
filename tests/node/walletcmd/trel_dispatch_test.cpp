// The "trel" command table: which lines it takes, the argument rules, the
// help text, and the inline commands (accounts, wif, peek, pay parsing) with
// their console texts and tagged lines, against keys derived independently.
#include "node/walletcmd/trel_dispatch.h"

#include "node/core/data_dir.h"
#include "node/core/program_state.h"
#include "node/wallet/keys.h"
#include "tests/node/walletcmd/walletcmd_fixture.h"

namespace vn {
namespace {

using test::CommandOutput;
using test::trel_line;
using test::WalletCommandTest;

class DispatchTest : public WalletCommandTest {};

// Built during static initialisation, before the fixture of a test is set up, so trel_line has to
// work without a wallet or data directory in place.
const std::string kNoWalletLine = trel_line({"error", "error: no Trel wallet. Use trel create."});

// Result 1 means the line was not taken and is left to other handlers; result 2 in the tests below
// means taken, even when the answer is an error. A line passed on must also print nothing, or the
// user would get two answers.
TEST_F(DispatchTest, LinesOutsideTheTablePassOn) {
    // Matching is exact in case and blanks. A command that needs an argument is recognised
    // together with the blank after its name: "trel select" passes on here, while "trel select "
    // is taken and answered with an error further down. The reverse holds for "trel create", where
    // a trailing blank makes it another line.
    for (const char* line :
         {"trel pay", "trel create ", "trel  create", "Trel create", "trel CREATE", "TREL", "trelx",
          " trel", "trel sweepx", "trel wifx", "trel detachx", "trel select", "trel claim",
          "trel import", "trel restore", "trel peek ", "trel address  new", "", "say trel"}) {
        for (bool console : {false, true}) {
            CommandOutput out = run(line, console);
            EXPECT_EQ(out.result, 1) << '"' << line << '"';
            EXPECT_TRUE(out.lines.empty()) << '"' << line << '"';
        }
    }
}

TEST_F(DispatchTest, HelpIsPrintedOnAConsoleOnly) {
    const std::vector<std::string> help = {
        "trel create | restore <12 words> | connect | unbind | select <id>",
        "trel migrate | import <path> | detach [name]",
        "trel address | address new | address prev | accounts | balance | status",
        "trel pay <handle|paymail|1addr> <sats>",
        "trel wif [zpt|messenger|market|vmail|ancestry] [index]",
        "Named wallets live in " + data_dir() + "/wallets/.",
        "Apps bind after Trel approves. Disconnect in VN unbinds; it does not park the seed.",
        "Channel say and DMs pay from Trel once connected + paymail published.",
        "Seed shown once at create/migrate.",
    };
    for (const char* line : {"trel", "trel help"}) {
        CommandOutput console = run(line, true);
        EXPECT_EQ(console.result, 2);
        EXPECT_EQ(console.lines, help);
        // Piped, the help is still taken with result 2 but stays silent, so a program reading the
        // tagged lines never meets untagged text.
        CommandOutput pipe = run(line, false);
        EXPECT_EQ(pipe.result, 2);
        EXPECT_TRUE(pipe.lines.empty());
    }
}

// Only spaces at the front count as blanks; a tab or a trailing space stays. Quotes are then
// stripped from both ends independently and repeatedly, so an unpaired quote goes too and ""a""
// becomes a. Blanks inside the quotes survive, which keeps paths such as C:/my files/w.json whole.
TEST(DispatchArguments, BlanksAndQuotes) {
    const struct {
        std::string in, blanks, quotes;
    } cases[] = {
        {"   id ", "id ", "id "},
        {"\tid", "\tid", "\tid"},
        {"  \"C:/my files/w.json\"", "\"C:/my files/w.json\"", "C:/my files/w.json"},
        {"\"\"a\"\"", "\"\"a\"\"", "a"},
        {"\"a", "\"a", "a"},
        {"a\"", "a\"", "a"},
        {"\"", "\"", ""},
        {"   ", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strip_leading_blanks(c.in), c.blanks) << c.in;
        EXPECT_EQ(strip_blanks_and_quotes(c.in), c.quotes) << c.in;
    }
}

// The blank after the destination decides which error appears: "bob" has none and gets the usage
// text, while "bob " has a destination with an empty amount and gets the amount text. The amount
// must be the whole remainder apart from surrounding white space, so "5 6" and "5x" fail. A
// leading plus is accepted, and 9223372036854775807 is the largest value taken; one more is
// refused instead of wrapping.
TEST(DispatchArguments, PayDestinationAndAmount) {
    const std::string usage = "error: trel pay <handle|paymail|1addr> <sats>";
    const std::string amount = "error: amount must be a positive satoshi integer.";
    const struct {
        std::string argument;
        std::string error, destination;
        std::int64_t sats;
    } cases[] = {
        {"bob 500", "", "bob", 500},
        {"   bob   500  \r\n", "", "bob", 500},
        {"1BoatSLRHtKNngkdXEeobR76b53LETtpyT +7", "", "1BoatSLRHtKNngkdXEeobR76b53LETtpyT", 7},
        {"bob 9223372036854775807", "", "bob", INT64_MAX},
        {"bob", usage, "", 0},
        {"", usage, "", 0},
        {"bob ", amount, "", 0},
        {"bob    ", amount, "", 0},
        {"bob 0", amount, "", 0},
        {"bob -5", amount, "", 0},
        {"bob 5x", amount, "", 0},
        {"bob 5 6", amount, "", 0},
        {"bob 1.5", amount, "", 0},
        {"bob 1e3", amount, "", 0},
        {"bob 0x1F", amount, "", 0},
        {"bob 5.", amount, "", 0},
        {"bob 9223372036854775808", amount, "", 0},
    };
    for (const auto& c : cases) {
        std::string destination, error;
        std::int64_t sats = 0;
        const bool ok = parse_pay_argument(c.argument, destination, sats, error);
        EXPECT_EQ(ok, c.error.empty()) << c.argument;
        EXPECT_EQ(error, c.error) << c.argument;
        // The outputs are compared on success only; what a refused parse leaves in destination and
        // sats is not fixed by this test.
        if (ok) {
            EXPECT_EQ(destination, c.destination) << c.argument;
            EXPECT_EQ(sats, c.sats) << c.argument;
        }
    }
}

// No wallet is loaded here, yet the parse errors appear: the argument is checked before the
// wallet, and a malformed payment is reported as such in either state.
TEST_F(DispatchTest, PayRowPrintsTheParseErrors) {
    CommandOutput out = run("trel pay bob");
    EXPECT_EQ(out.result, 2);
    EXPECT_EQ(out.lines, std::vector<std::string>{trel_line(
                             {"error", "error: trel pay <handle|paymail|1addr> <sats>"})});
    out = run("trel pay bob 0", true);
    EXPECT_EQ(out.lines, std::vector<std::string>{trel_line(
                             {"error", "error: amount must be a positive satoshi integer."})});
}

TEST_F(DispatchTest, CommandsWithoutAWalletAnswerWithOneErrorLine) {
    // The entries ending in a blank carry an empty argument, which is enough for the table to take
    // them.
    for (const char* line :
         {"trel accounts", "trel wif", "trel wif ord 2", "trel select ", "trel claim bob",
          "trel sweep-wif \"KxFC1jmwwCoACiCAWZ3eXa96mBM6tb3TYzGmf6YwgdGWZgawvrtJ\"", "trel migrate",
          "trel restore ", "trel import ", "trel address", "trel address new", "trel address prev",
          "trel balance", "trel pay bob 5", "trel spike", "trel sweep"}) {
        for (bool console : {false, true}) {
            CommandOutput out = run(line, console);
            EXPECT_EQ(out.result, 2) << line;
            // Stops the test when the count is wrong, since the next check reads lines[0].
            ASSERT_EQ(out.lines.size(), 1u) << line;
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. It leaves the wording free, because the commands fail for different reasons;
            // the exact no-wallet text is checked for two of them after the loop.
            EXPECT_EQ(out.lines[0].rfind(trel_line({"error", "error: "}), 0), 0u)
                << line << ": " << out.lines[0];
        }
    }
    EXPECT_EQ(run("trel accounts").lines[0], kNoWalletLine);
    EXPECT_EQ(run("trel wif 3").lines[0], kNoWalletLine);
}

// Seed words and private keys typed as arguments leave no copy in the
// shell's line buffer once the command ran; other lines stay as typed.
TEST_F(DispatchTest, SecretArgumentsLeaveNoCopyInTheLineBuffer) {
    const std::string wif = "5HueCGU8rMjxEXxiPuD5BDku4MkFqeZyd4dZ1jvhTVqvbTLvyTJ";
    const struct {
        std::string line, secret;
    } cases[] = {
        // Without a wallet: refused before any request, the key still typed.
        {"trel sweep-wif " + wif, wif},
        {std::string("trel restore ") + test::kAbandonWords, test::kAbandonWords},
        {"trel address", ""},
    };
    for (const auto& c : cases) {
        // The buffer is filled directly and trel_command called on it, so that what the command
        // leaves behind can be inspected afterwards.
        command_line() = c.line;
        {
            test::CapturedStdout quiet;
            EXPECT_EQ(trel_command(), 2) << c.line;
        }
        // A row without a secret must come back unchanged. It needs its own branch because a
        // search for an empty text always succeeds at position 0.
        if (c.secret.empty())
            EXPECT_EQ(command_line(), c.line);
        else
            EXPECT_EQ(command_line().find(c.secret), std::string::npos) << c.line;
    }
    // The buffer is shared by the whole program, so the last row must not remain for later tests.
    command_line().clear();
}

TEST_F(DispatchTest, PeekWithoutACachedBalancePrintsNothing) {
    for (bool console : {false, true}) {
        CommandOutput out = run("trel peek", console);
        EXPECT_EQ(out.result, 2);
        // No output at all passes as well; only a line containing "error" fails.
        for (const std::string& line : out.lines)
            EXPECT_EQ(line.find("error"), std::string::npos) << line;
    }
}

TEST_F(DispatchTest, WifExportsTheChosenKey) {
    restore_abandon();
    // One blank after "wif" still means the current key, but a second one makes a non-empty
    // argument and selects messenger/0: the same key here under another label. An unknown name,
    // which includes the upper-case ZPT, falls back to messenger yet keeps its index, so "nothing
    // 4" gives messenger/4. A leading number is itself the index and what follows is ignored, as
    // in "7 3". An index that is not a number counts as 0.
    const struct {
        std::string line, label, path;
    } cases[] = {
        {"trel wif", "current", "m/44'/236'/1'/0/0"},
        {"trel wif ", "current", "m/44'/236'/1'/0/0"},
        {"trel wif  ", "messenger/0", "m/44'/236'/1'/0/0"},
        {"trel wif ord 2", "ordinals/2", "m/44'/236'/5'/0/2"},
        {"trel wif ordinals 2", "ordinals/2", "m/44'/236'/5'/0/2"},
        {"trel wif 7", "messenger/7", "m/44'/236'/1'/0/7"},
        {"trel wif 7 3", "messenger/7", "m/44'/236'/1'/0/7"},
        {"trel wif zpt", "zpt/0", "m/44'/236'/0'/0/0"},
        {"trel wif zpt 3", "zpt/3", "m/44'/236'/0'/0/3"},
        {"trel wif market 1", "marketplace/1", "m/44'/236'/2'/0/1"},
        {"trel wif vmail", "v-mail/0", "m/44'/236'/3'/0/0"},
        {"trel wif v-mail", "v-mail/0", "m/44'/236'/3'/0/0"},
        {"trel wif ancestry", "ancestry/0", "m/44'/236'/4'/0/0"},
        {"trel wif ZPT 4", "messenger/4", "m/44'/236'/1'/0/4"},
        {"trel wif nothing 4", "messenger/4", "m/44'/236'/1'/0/4"},
        {"trel wif nothing x", "messenger/0", "m/44'/236'/1'/0/0"},
    };
    for (const auto& c : cases) {
        CommandOutput pipe = run(c.line);
        EXPECT_EQ(pipe.result, 2);
        EXPECT_EQ(pipe.lines, std::vector<std::string>{trel_line({"wif", wif_at(c.path)})})
            << c.line;
        CommandOutput console = run(c.line, true);
        EXPECT_EQ(console.lines,
                  (std::vector<std::string>{"WIF for " + c.label + " (" + address_at(c.path) +
                                                "). This is one address; the seed is the wallet.",
                                            wif_at(c.path)}))
            << c.line;
    }
}

TEST_F(DispatchTest, AccountsListsEveryAccountOnAConsole) {
    restore_abandon();
    std::vector<std::string> expected = {"Identity m/44'/236'/100'/0/0  " +
                                         address_at("m/44'/236'/100'/0/0")};
    // The position is the account number in the path, so the order matters: names[5] is ordinals
    // at m/44'/236'/5'/0/0. The identity row above uses account 100 and stands outside this
    // numbering.
    const char* names[] = {"zpt", "messenger", "marketplace", "v-mail", "ancestry", "ordinals"};
    for (int a = 0; a < 6; ++a) {
        const std::string path = "m/44'/236'/" + std::to_string(a) + "'/0/0";
        std::string line =
            std::to_string(a) + " " + names[a] + "  " + path + "  " + address_at(path);
        if (a == 1)
            line += "  (this app)";
        if (a == 5)
            line += "  (ordinals - not spent)";
        expected.push_back(line);
    }
    CommandOutput console = run("trel accounts", true);
    EXPECT_EQ(console.result, 2);
    EXPECT_EQ(console.lines, expected);
    CommandOutput pipe = run("trel accounts");
    EXPECT_EQ(pipe.result, 2);
    EXPECT_TRUE(pipe.lines.empty());
}

// Each account is listed at the index its counter in the wallet file has
// reached, not at the first one: that is the address the account now uses.
TEST_F(DispatchTest, AccountsShowEachAccountAtItsCounter) {
    const std::string file = data_path("counted.json");
    // Entry a of "recv" is the counter of account a: the 4 at position 1 leads to
    // m/44'/236'/1'/0/4.
    ASSERT_TRUE(write_file_text(
        file, nlohmann::json(
                  {{"mnemonic", test::kAbandonWords}, {"recv", {3, 4, 1, 0, 0, 2}}, {"show", 4}})
                  .dump()));
    run("trel import " + file);
    const std::vector<std::string> lines = run("trel accounts", true).lines;
    // One identity row and six accounts. This also catches a failed import, whose result is not
    // looked at, before the loop indexes the rows.
    ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
    const std::string paths[] = {"m/44'/236'/0'/0/3", "m/44'/236'/1'/0/4", "m/44'/236'/2'/0/1",
                                 "m/44'/236'/3'/0/0", "m/44'/236'/4'/0/0", "m/44'/236'/5'/0/2"};
    for (std::size_t a = 0; a < std::size(paths); ++a) {
        const std::string& line = lines[a + 1];
        // The two blanks on each side belong to the search, so a path ending in /0/2 cannot match
        // one ending in /0/20.
        EXPECT_NE(line.find("  " + paths[a] + "  " + address_at(paths[a])), std::string::npos)
            << line;
    }
}

TEST_F(DispatchTest, ASingleKeyWalletHasOneWif) {
    // The path serves only to obtain a key with a known address. The wallet file written below
    // holds the bare key in hex, without seed words or path.
    const std::string wif = wif_at("m/44'/236'/2'/0/0");
    SecretString key_hex;
    std::string error;
    ASSERT_TRUE(parse_private_key(wif, key_hex, error));
    const std::string path = data_path("legacy.json");
    ASSERT_TRUE(write_file_text(path, "{\"priv\":\"" + key_hex.str() + "\"}"));
    // The import answers with an error line although the wallet is loaded: the commands that
    // follow work on its key.
    CommandOutput imported = run("trel import " + path);
    EXPECT_EQ(imported.lines,
              std::vector<std::string>{trel_line(
                  {"error",
                   "error: imported a legacy single-key wallet. Upgrade to HD in Trel first."})});

    const std::string address = address_at("m/44'/236'/2'/0/0");
    EXPECT_EQ(run("trel accounts", true).lines,
              std::vector<std::string>{"Legacy single-key: " + address});
    EXPECT_EQ(run("trel wif").lines, std::vector<std::string>{trel_line({"wif", wif})});
    EXPECT_EQ(run("trel wif", true).lines,
              (std::vector<std::string>{
                  "WIF for current (" + address + "). This is one address; the seed is the wallet.",
                  wif}));
    // Any argument asks for a derived key, which a single key cannot give. Even the lone extra
    // blank of "trel wif  " counts as one, as it does for a seed wallet.
    for (const char* line : {"trel wif  ", "trel wif ord 2", "trel wif 1"}) {
        EXPECT_EQ(run(line).lines,
                  std::vector<std::string>{trel_line(
                      {"error", "error: legacy wallet has one WIF. It was shown at create."})})
            << line;
    }
}

}  // namespace
}  // namespace vn
