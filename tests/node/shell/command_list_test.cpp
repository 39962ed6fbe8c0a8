// The command list against the two things it must agree with: the README's
// command tables (every row a listed command, every listed command a row, in
// the list's order, with the same group, usage and summary), and the command
// chain (every listed command, typed into a running VNS, is taken; every
// operator lookup is answered to an operator; no handler matches command
// words of its own beside the list).
#include "node/core/command_list.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "node/channels/channel_commands.h"
#include "node/channels/channel_state.h"
#include "node/core/settings.h"
#include "support/test_files.h"
#include "tests/node/channels/governance_wallet.h"
#include "tests/node/channels/governance_world.h"

namespace vn {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceRoot = fs::path(VN_TEST_DATA_DIR).parent_path().parent_path();

std::string file_contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct CommandRow {
    std::string title, usage, summary;
    bool operator==(const CommandRow&) const = default;
};

// A table cell's "|" is written "\|" so that it does not end the cell.
std::string escape_cell(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '|')
            out += '\\';
        out += c;
    }
    return out;
}

// The README's command section as the list says it must read: a heading per
// group and a two-column table of the group's commands.
std::string expected_command_tables() {
    std::string out;
    bool first = true;
    CommandGroup group{};
    for (const CommandEntry& e : command_list()) {
        if (first || e.group != group) {
            out += std::string(first ? "" : "\n") + "### " +
                   std::string(command_group_title(e.group)) +
                   "\n\n| Command | What it does |\n|---|---|\n";
            group = e.group;
            first = false;
        }
        out += "| `" + escape_cell(e.usage) + "` | " + escape_cell(e.summary) + " |\n";
    }
    return out;
}

std::vector<CommandRow> listed_rows() {
    std::vector<CommandRow> rows;
    for (const CommandEntry& e : command_list())
        rows.push_back({std::string(command_group_title(e.group)), std::string(e.usage),
                        std::string(e.summary)});
    return rows;
}

// Splits a table row at the bars that are not escaped; the escapes are undone.
std::vector<std::string> table_cells(const std::string& row) {
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (row[i] == '|') {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    for (std::string& c : cells) {
        c.erase(0, c.find_first_not_of(' '));
        c.erase(c.find_last_not_of(' ') + 1);
    }
    return cells;
}

// The rows of the command tables in the README's "## Commands" section, each
// with the "###" heading it stands under.
std::vector<CommandRow> readme_rows(const std::string& readme, bool& section_found) {
    std::vector<CommandRow> rows;
    std::istringstream lines(readme);
    std::string line, title;
    bool inside = false;
    section_found = false;
    while (std::getline(lines, line)) {
        if (line.starts_with("## ")) {
            inside = line == "## Commands";
            section_found = section_found || inside;
            continue;
        }
        if (!inside)
            continue;
        if (line.starts_with("### ")) {
            title = line.substr(4);
        } else if (line.starts_with("| `")) {
            std::vector<std::string> cells = table_cells(line);
            std::string usage = cells.empty() ? "" : cells[0];
            if (usage.size() >= 2 && usage.front() == '`' && usage.back() == '`')
                usage = usage.substr(1, usage.size() - 2);
            rows.push_back({title, usage, cells.size() > 1 ? cells[1] : ""});
        }
    }
    return rows;
}

TEST(CommandList, ReadmeTablesMatchTheList) {
    bool section_found = false;
    const std::vector<CommandRow> readme =
        readme_rows(file_contents(kSourceRoot / "README.md"), section_found);
    ASSERT_TRUE(section_found) << "README.md has no \"## Commands\" section";
    const std::vector<CommandRow> listed = listed_rows();
    // Name each difference, then show the tables to paste.
    auto holds = [](const std::vector<CommandRow>& rows, const CommandRow& row) {
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    };
    for (const CommandRow& r : readme) {
        EXPECT_TRUE(holds(listed, r))
            << "README row not in the command list (or its group, usage or summary differ): ["
            << r.title << "] " << r.usage << " | " << r.summary;
    }
    for (const CommandRow& r : listed) {
        EXPECT_TRUE(holds(readme, r))
            << "listed command without its README row: [" << r.title << "] " << r.usage;
    }
    EXPECT_TRUE(readme == listed) << "The README's command tables should read, in this order:\n\n"
                                  << expected_command_tables();
}

TEST(CommandList, EachRowIsItsOwnCommand) {
    std::map<std::string, int> seen;
    for (const CommandEntry& e : command_list()) {
        SCOPED_TRACE(std::string(e.words));
        EXPECT_EQ(&command_entry(e.id), &e);
        EXPECT_FALSE(e.words.empty());
        // The usage shows the words as typed (a trailing blank aside).
        std::string_view words = e.words;
        if (words.ends_with(' '))
            words.remove_suffix(1);
        EXPECT_TRUE(e.usage.starts_with(words)) << e.usage;
        EXPECT_FALSE(e.summary.empty());
        EXPECT_EQ(e.summary.find('\n'), std::string_view::npos);
        EXPECT_EQ(++seen[std::string(e.words)], 1) << "listed twice";
    }
}

TEST(CommandList, FormsMatchAsTyped) {
    struct Case {
        Command command;
        const char* line;
        bool matches;
    };
    const Case cases[] = {
        // exact: the whole line, byte for byte
        {Command::auto_pay_on, "auto pay on", true},
        {Command::auto_pay_on, "auto pay on ", false},
        {Command::auto_pay_on, "Auto pay on", false},
        {Command::auto_pay_on, "auto pay on\r", false},
        {Command::exit_program, "exit", true},
        {Command::exit_program, " exit", false},
        // word: alone, or followed by a blank and anything
        {Command::ban, "ban", true},
        {Command::ban, "ban bob", true},
        {Command::ban, "ban ", true},
        {Command::ban, "banner", false},
        {Command::ban, "ban\tbob", false},
        {Command::recall, "recall 500", true},
        {Command::recall, "recalls", false},
        // prefix: the words (their blank included) begin the line
        {Command::say, "say hello", true},
        {Command::say, "say ", true},
        {Command::say, "say", false},
        {Command::say, "sayhello", false},
        {Command::send_report, "send report", true},
        {Command::send_report, "send reports", true},
        {Command::trel_pay, "trel pay", false},
        {Command::trel_pay, "trel pay bob 5", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(command_matches(c.line, c.command), c.matches) << c.line;
}

// A line a user would type for a usage: the first alternative, optional parts
// left out, amounts as 1 and every other placeholder as "x".
std::string sample_line(std::string_view usage) {
    std::string out;
    int depth = 0;
    std::string placeholder;
    for (std::size_t i = 0; i < usage.size(); ++i) {
        const char c = usage[i];
        if (depth == 0 && usage.substr(i).starts_with(" | "))
            break;
        if (c == '[' || c == '<') {
            if (depth++ == 0)
                placeholder.clear();
            if (c == '[')
                depth += 100;  // an optional part: nothing of it is typed
            continue;
        }
        if (c == ']' || c == '>') {
            depth -= c == ']' ? 101 : 1;
            if (depth == 0 && c == '>')
                out += (placeholder.find("amount") != std::string::npos ||
                        placeholder.find("sats") != std::string::npos)
                           ? "1"
                           : "x";
            continue;
        }
        if (depth == 0)
            out += c;
        else
            placeholder += c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

TEST(CommandList, SampleLinesFollowTheUsage) {
    const std::pair<const char*, const char*> cases[] = {
        {"say <text>", "say x"},
        {"trel pay <handle | paymail | 1addr> <sats>", "trel pay x 1"},
        {"join fee <amount> | join fee <channel> [all]", "join fee 1"},
        {"recall [100 | 300 | 500 | 2000 | all]", "recall"},
        {"who is in <channel> [all]", "who is in x"},
        {"avatars <handle> ...", "avatars x ..."},
    };
    for (const auto& [usage, line] : cases)
        EXPECT_EQ(sample_line(usage), line) << usage;
}

// The operator lookups answer only an operator in the operator channel; as
// one, every listed lookup (and the join fee's lookup form) is answered.
TEST(CommandList, EveryLookupIsAnsweredToAnOperator) {
    vn::testing::reset_channel_state_for_tests();
    {
        test::GovernanceWorld world;
        test::GovernanceWallet wallet;
        wallet.use_handle("velko");
        set_current_channel(settings().operator_channel);
        std::vector<std::string> lines = {"join fee x", "JOIN FEE x ALL"};
        for (const CommandEntry& e : command_list()) {
            if (e.group == CommandGroup::lookups) {
                lines.push_back(sample_line(e.usage));
                lines.push_back("  " + sample_line(e.usage) + " all");
            }
        }
        for (const std::string& line : lines) {
            test::CapturedStdout out(false);
            EXPECT_TRUE(channel_lookup_command(line)) << line;
        }
    }
    vn::testing::reset_channel_state_for_tests();
}

// Handlers match their words through the list: a comparison of the command
// line with a literal beside it would be a command the list does not know.
TEST(CommandList, HandlersMatchNoWordsOfTheirOwn) {
    const std::regex own_words(
        R"re(\b(line|command_line\(\)|c)\s*(==|!=)\s*"|\b(line|command_line\(\)|c)\.(starts_with|rfind|compare)\(")re");
    int files = 0;
    for (const auto& item : fs::recursive_directory_iterator(kSourceRoot / "node")) {
        if (item.path().extension() != ".cpp" || item.path().filename() == "command_list.cpp")
            continue;
        const std::string text = file_contents(item.path());
        if (text.find("command_line()") == std::string::npos)
            continue;
        ++files;
        std::istringstream lines(text);
        std::string line;
        for (int n = 1; std::getline(lines, line); ++n) {
            EXPECT_FALSE(std::regex_search(line, own_words))
                << item.path().string() << ":" << n << " matches command words of its own; "
                << "add the command to node/core/command_list and use command_matches:\n"
                << line;
        }
    }
    EXPECT_GT(files, 5) << "the handler sources were not found under " << kSourceRoot;
}

// VNS as a child on pipes: offline settings, its own data and config folders.
class VnsChild {
  public:
    // console: standard output is a terminal (a pseudo-terminal), else a pipe.
    VnsChild(const std::string& root, bool console) {
        const fs::path binary = fs::read_symlink("/proc/self/exe").parent_path() / "VNS";
        const std::string settings_file = root + "/settings.json";
        std::ofstream(settings_file) << kOfflineSettings;
        int in[2], out[2];
        if (pipe(in) != 0 ||
            (console ? openpty(&out[0], &out[1], nullptr, nullptr, nullptr) : pipe(out)) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            close(in[1]);
            close(out[0]);
            setenv("LOCALAPPDATA", root.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
            setenv("VN_SETTINGS_FILE", settings_file.c_str(), 1);
            execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~VnsChild() {
        if (to_ >= 0)
            close(to_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (from_ >= 0)
            close(from_);
    }

    void send(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(write(to_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // The next non-empty line, or false after the time-out.
    bool next_line(std::string& line, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const std::size_t cut = buffer_.find('\n');
            if (cut != std::string::npos) {
                line = plain_text(buffer_.substr(0, cut));
                buffer_.erase(0, cut + 1);
                if (line.empty())
                    continue;
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{from_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char chunk[4096];
            const ssize_t n = read(from_, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Sends the lines, then a marker command, and returns what came before the
    // marker's answer; when that is nothing, the first line that comes within
    // the grace time (a command that answers from a thread). The marker is
    // "display channels", or "?profile" for "display channels" itself.
    std::vector<std::string> answer_to(const std::vector<std::string>& lines, Command command,
                                       std::chrono::milliseconds grace) {
        const bool by_profile = command == Command::display_channels;
        for (const std::string& l : lines)
            send(l);
        send(std::string(
            command_words(by_profile ? Command::profile_query : Command::display_channels)));
        std::vector<std::string> answer;
        std::string line;
        const std::string_view end = by_profile ? "Current channel: " : "Displaying channels...";
        while (next_line(line, std::chrono::seconds(60)) && !line.starts_with(end))
            answer.push_back(line);
        // The rest of the profile answer: the handle, when there is one, and Auto Pay.
        while (by_profile && next_line(line, std::chrono::seconds(60)) &&
               line.starts_with("Current handle: ")) {
        }
        if (answer.empty() && next_line(line, grace))
            answer.push_back(line);
        return answer;
    }

    bool started() const { return pid_ > 0 && to_ >= 0; }

    // A line without colour sequences, carriage returns and the console's
    // prompt (">", printed before each line is read).
    static std::string plain_text(const std::string& raw) {
        std::string out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
                i = raw.find('m', i);
                if (i == std::string::npos)
                    break;
            } else if (raw[i] != '\r') {
                out += raw[i];
            }
        }
        out.erase(0, out.find_first_not_of('>'));
        return out;
    }

  private:
    static constexpr const char* kOfflineSettings =
        R"({"whatsonchain": {"api_base": "http://127.0.0.1:9/woc/v1/bsv/main"},
            "arc": {"api_base": "http://127.0.0.1:9/arc"},
            "junglebus": {"origin": "http://127.0.0.1:9/junglebus",
                          "websocket_url": "ws://127.0.0.1:9/junglebus"},
            "ordinals": {"api_base": "http://127.0.0.1:9/ordinals/api"},
            "operator": {"origin": "http://127.0.0.1:9/operator", "pin_address": ""},
            "wallet_program": {"path": "", "connect_wait_ms": 500},
            "local_paymail": {"port": 0}})";

    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    std::string buffer_;
};

// What each listed command but the operator lookups (which answer only an
// operator, above) prints when typed into a fresh node, in the list's order,
// on a pipe or on a console: first answer line per command, empty for none.
std::vector<std::string> first_answers(bool console) {
    test::TempDir dir;
    VnsChild vns(dir.path(), console);
    EXPECT_TRUE(vns.started());
    std::string line;
    while (vns.next_line(line, std::chrono::seconds(60)) &&
           line.find("Welcome to the Velko!") == std::string::npos) {
    }
    EXPECT_NE(line.find("Welcome to the Velko!"), std::string::npos);
    // The start-up's wallet status refresh answers from a thread: let it end.
    while (vns.next_line(line, std::chrono::seconds(2))) {
    }
    // A line no handler takes prints nothing at all.
    EXPECT_TRUE(vns.answer_to({"no such command", "Say hello", "trel Create"}, Command::say,
                              std::chrono::milliseconds(500))
                    .empty());
    std::vector<std::string> answers;
    for (const CommandEntry& e : command_list()) {
        if (e.group == CommandGroup::lookups || e.id == Command::exit_program) {
            answers.emplace_back();
            continue;
        }
        std::vector<std::string> lines = {sample_line(e.usage)};
        // "join channel" reads the channel's name from the next line.
        if (e.id == Command::join_channel)
            lines.push_back("lobby");
        const std::vector<std::string> answer =
            vns.answer_to(lines, e.id, std::chrono::milliseconds(1500));
        answers.push_back(answer.empty() ? std::string() : answer.front());
    }
    vns.send(sample_line(command_entry(Command::exit_program).usage));
    bool exited = false;
    while (!exited && vns.next_line(line, std::chrono::seconds(30)))
        exited = line == "Exiting program.";
    EXPECT_TRUE(exited);
    return answers;
}

// A listed command is taken when it answers on a pipe or on a console (some
// answer only VelkoNode, some only a person); a line no handler takes prints
// nothing in either.
TEST(CommandList, EveryListedCommandIsTakenByTheNode) {
    const std::vector<std::string> pipe = first_answers(false);
    const std::vector<std::string> console = first_answers(true);
    ASSERT_EQ(pipe.size(), command_list().size());
    ASSERT_EQ(console.size(), command_list().size());
    for (const CommandEntry& e : command_list()) {
        if (e.group == CommandGroup::lookups || e.id == Command::exit_program)
            continue;
        const auto i = static_cast<std::size_t>(e.id);
        EXPECT_FALSE(pipe[i].empty() && console[i].empty())
            << "no answer to \"" << sample_line(e.usage) << "\": the node does not take it";
    }
}

}  // namespace
}  // namespace vn
