// Shared helpers of the VelkoNode tests.
#include "tests/gui/support/gui_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <fstream>
#include <sstream>

#include "gui/dialogs/list_window_hooks.h"
#include "gui/dialogs/tool_windows.h"
#include "gui/shell/admin_ban_state.h"
#include "gui/shell/chat_lines.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_clock.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/list_files.h"
#include "gui/shell/message_input.h"
#include "gui/shell/node_child.h"
#include "gui/shell/node_commands.h"
#include "gui/shell/pending_send.h"
#include "gui/shell/qt_translations.h"
#include "gui/shell/question_queue.h"
#include "gui/shell/secret_clipboard.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_relabel.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/window_layout.h"
#include "gui/views/avatars.h"
#include "gui/views/html_view.h"
#include "gui/views/look.h"
#include "gui/views/sound_effects.h"
#include "gui/views/spend_log.h"
#include "gui/views/update_check.h"
#include "gui/webview/page_origin.h"
#include "gui/webview/reactions.h"
#include "node/core/data_dir.h"

namespace vn::test {
namespace {

// Milliseconds. wait_until() compares it only after a failed check, so a wait can run over by one
// round of event handling.
constexpr int kWaitLimitMs = 20000;

// A file that cannot be opened gives an empty list, so a caller can poll a log before it has been
// created. "a\nb\n" splits into "a", "b" and "", and that last empty piece is dropped. Blank lines
// in between stay, and so does a last line still lacking its newline.
QStringList read_lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

}  // namespace

// An empty field still adds its separator, so later fields keep their positions: a tag with fields
// "x", "" and "y" has three separators.
QString tagged(const char* tag, const QStringList& fields) {
    QString line = QString::fromLatin1(tag);
    for (const QString& f : fields)
        line += QChar(0x1f) + f;
    return line;
}

// Call this after reset_gui_core(), which replaces both the settings and the channel state with
// default ones.
void join_as_paying_user(const QString& channel, const QString& handle) {
    ui_settings().autopay = true;
    GuiChannelState& s = gui_channel_state();
    s.current_channel = channel;
    s.own_handle = handle;
    s.wallet_connected = true;
}

// The state objects assigned here are replaced whole, so a field added to one of them is reset
// with it. A new state object needs a line of its own.
void reset_gui_core() {
    // Background threads end first, so none posts into the next test.
    vn::testing::reset_avatars_for_tests();
    stop_sounds();
    pipeline_state() = PipelineState{};
    question_state() = QuestionState{};
    vn::testing::reset_command_hold_for_tests();
    vn::testing::reset_chat_lines_for_tests();
    gui_channel_state() = GuiChannelState{};
    ui_settings() = UiSettings{};
    // This has to follow the assignment above, which would put the default language back.
    ui_settings().language = 0;
    (void)install_qt_translations(QLocale::c());
    loading_bar() = LoadingBar{};
    pending_send() = PendingSend{};
    spend_log().clear();
    operator_settings() = OperatorSettings{};
    gui_hooks() = GuiHooks{};
    frame_state().shutting_down = false;
    frame_state().node_folder.clear();
    set_main_window(nullptr);
    set_app_message_handler(nullptr);
    vn::testing::reset_gui_clock_for_tests();
    vn::testing::reset_update_check_for_tests();
    vn::testing::reset_list_files_for_tests();
    vn::testing::reset_window_layout_for_tests();
    vn::testing::reset_labelled_windows_for_tests();
    set_open_thread_window(nullptr);
    for (DmWindowRecord* dm : open_dm_windows())
        remove_open_dm_window(dm);
    vn::testing::reset_secret_clipboard_for_tests();
    vn::testing::reset_ui_flows_for_tests();
    vn::testing::reset_channel_admin_state_for_tests();
    vn::testing::reset_list_windows_for_tests();
    // Only the windows named here are marked closed, so a new ToolWindow value that tests mark
    // open has to join the list.
    for (ToolWindow w : {ToolWindow::AdminChannels, ToolWindow::BannedHandles, ToolWindow::Report,
                         ToolWindow::Settings, ToolWindow::OwnProfile, ToolWindow::UsersPresent,
                         ToolWindow::Contacts}) {
        note_tool_window(w, false);
    }
    vn::testing::reset_reactions_for_tests();
    vn_web_detach(chat_view());
    vn_web_detach(thread_view());
    // Once the count passes kMaxBridgeMisses a view stops its quick reloads, so misses left by one
    // test would use up the retries of the next.
    for (VnHtmlView* view : {&chat_view(), &thread_view(), &side_view()})
        view->bridge_misses = 0;
    // The page files and extracted sounds follow the data folder in use now:
    // kept from the first test, they would land in that test's removed folder
    // and bring it back after it was cleaned up.
    content_folder().clear();
    // The path is worked out once, here. Changing the data folder after the reset does not move it
    // until the next reset.
    sound_folders().extract_folder =
        QString::fromStdString(userinfo_dir()) + QStringLiteral("/sfx");
}

// The clocks read the fields through this object on each call, so a changed field shows at once.
// The object must live as long as the clocks are in use, and reset_gui_core() uninstalls them, so
// install after it.
void ManualClock::install() {
    gui_clock() = GuiClock{[this] { return ms; }, [this] { return unix; }};
}

void ManualClock::advance_ms(std::uint64_t step) {
    ms += step;
    // The division drops the remainder on each call: advance_ms(1500) adds one second, while two
    // calls of 500 add none although the millisecond clock has moved by 1000.
    unix += static_cast<std::int64_t>(step / 1000);
}

QString FakeInput::input_text() const {
    return text;
}

void FakeInput::set_input_text(const QString& t) {
    text = t;
    // Each call counts, even one that sets the same text again. A test that assigns the text field
    // directly leaves the count alone.
    ++sets;
}

nlohmann::json read_test_json(const std::string& relative_path) {
    std::ifstream in(std::string(VN_TEST_DATA_DIR) + "/" + relative_path);
    // This records the failure and carries on. For a missing file the text stays empty and parse()
    // throws, so the path printed here tells which file it was.
    EXPECT_TRUE(in.good()) << relative_path;
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str());
}

int listen_on_loopback(int* port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zero-filled, so the port stays 0, which asks bind() to choose a free one.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // From here the kernel completes connections on its own, up to the backlog, so a client can
    // connect before anyone calls accept().
    listen(fd, 16);
    socklen_t len = sizeof a;
    // The chosen port is known only after bind(). The call overwrites the address, and len must
    // hold the buffer's size beforehand.
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

// The condition is checked before any event is handled, so one that already holds returns at once.
// It runs many times and may itself wait, as the page tests' eval() does; such an inner wait has
// its own limit and can stretch the outer one.
bool wait_until(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > kWaitLimitMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents() returns at once when nothing is pending, so without this sleep the loop
        // would keep a core busy.
        QThread::msleep(5);
    }
    return true;
}

void RecordingLog::append_colored(const QString& text, QRgb colour, int points) {
    pieces.push_back({text, colour, points});
}

// Counts the text as it was appended, CR LF as two: for "a\r\n" this gives 3, while text() returns
// two characters.
qint64 RecordingLog::text_length() const {
    qint64 n = 0;
    for (const Piece& p : pieces)
        n += p.text.size();
    return n;
}

QString RecordingLog::text() const {
    QString all;
    for (const Piece& p : pieces)
        all += p.text;
    // Replacing after the join also catches a CR that ends one piece and an LF that starts the
    // next. A CR alone stays.
    return all.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

QStringList RecordingLog::lines() const {
    return text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void NodeBackedTest::SetUp() {
    // The reset comes first because it clears the main window, message handler and hooks that the
    // recorder then installs. The recorder must exist before the node starts, since the node is
    // given a pointer to it. The fake folder is a member, so its environment variables are already
    // set.
    reset_gui_core();
    recorder_ = std::make_unique<PostRecorder>();
    ASSERT_TRUE(start_node_in(fake_.folder(), recorder_.get(), nullptr));
}

void NodeBackedTest::TearDown() {
    // The node stops while the recorder it was given still exists. The fake folder goes last, with
    // the fixture itself.
    stop_node();
    recorder_.reset();
    reset_gui_core();
}

QStringList NodeBackedTest::sent_lines() {
    // A new marker each time: an older one is in the record already.
    const QString marker = QStringLiteral("--marker %1--").arg(++markers_);
    send_node_command(marker);
    // The node reads its input in order, so once the marker is in the record everything sent
    // before it is too. If the wait runs out, the test is marked failed and the lines read so far
    // are still returned.
    EXPECT_TRUE(wait_until([&] { return fake_.received().contains(marker); }));
    QStringList lines;
    for (const QString& line : fake_.received()) {
        if (!line.startsWith(QLatin1String("--marker ")))
            lines.append(line);
    }
    return lines;
}

QStringList NodeBackedTest::new_lines() {
    const QStringList all = sent_lines();
    // seen_ counts positions in sent_lines(), which leaves the markers out but keeps the avatar
    // lookups. With 3 seen and 5 now, mid(3) gives the two new lines and seen_ becomes 5. The
    // lookups must be removed only after counting, or a later call would return old lines again.
    QStringList fresh = all.mid(seen_);
    seen_ = static_cast<int>(all.size());
    fresh.removeIf([](const QString& line) { return line.startsWith(QLatin1String("avatars ")); });
    return fresh;
}

// The handler holds this object's address and there is one set of hooks, so only one recorder can
// be active at a time.
PostRecorder::PostRecorder() {
    set_main_window(this);
    gui_hooks().chat_log = &log;
    set_app_message_handler([this](AppPost& post) {
        // The copy is stored before forwarding, so the record keeps the post as it arrived even if
        // the forward function changes it.
        posts.push_back(post);
        if (forward)
            forward(post);
    });
}

// The hooks are cleared, not put back to earlier values, so a recorder made inside another's
// lifetime leaves the outer one without posts.
PostRecorder::~PostRecorder() {
    set_app_message_handler(nullptr);
    set_main_window(nullptr);
    gui_hooks().chat_log = nullptr;
}

QStringList PostRecorder::node_lines() const {
    QStringList lines;
    // A node line post without texts gives an empty string, so the list has one entry for each
    // such post.
    for (const AppPost& p : posts) {
        if (p.code == AppMessage::NodeLine)
            lines.append(p.texts.value(0));
    }
    return lines;
}

bool PostRecorder::output_ended() const {
    for (const AppPost& p : posts) {
        if (p.code == AppMessage::NodeOutputEnded)
            return true;
    }
    return false;
}

// The variables belong to the whole process and reach only children started afterwards, so build
// this before starting the node. When two overlap, the later one must end first for the old values
// to come back properly.
FakeNodeFolder::FakeNodeFolder(const std::string& transcript, bool ignore_exit) {
    old_transcript_ = qgetenv("FAKE_VNS_TRANSCRIPT");
    old_log_ = qgetenv("FAKE_VNS_STDIN_LOG");
    old_ignore_ = qgetenv("FAKE_VNS_IGNORE_EXIT");
    const QString base = dir_.path();
    QFile::copy(QStringLiteral(VN_FAKE_VNS), base + QStringLiteral("/VNS"));
    QFile::setPermissions(base + QStringLiteral("/VNS"),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile out(base + QStringLiteral("/transcript"));
    if (out.open(QIODevice::WriteOnly))
        out.write(transcript.data(), qsizetype(transcript.size()));
    // Closing writes out the buffered bytes, so a child started later reads the whole transcript.
    out.close();
    qputenv("FAKE_VNS_TRANSCRIPT", QFile::encodeName(base + QStringLiteral("/transcript")));
    qputenv("FAKE_VNS_STDIN_LOG", QFile::encodeName(base + QStringLiteral("/stdin.log")));
    qputenv("FAKE_VNS_IGNORE_EXIT", ignore_exit ? "1" : "0");
    old_replies_ = qgetenv("FAKE_VNS_REPLIES");
    // Only the path is set here; the file first appears with add_reply().
    qputenv("FAKE_VNS_REPLIES", QFile::encodeName(base + QStringLiteral("/replies")));
}

// Each reply is one line, input and output parted by a tab, so the input may hold no tab and
// neither part a newline. Appending keeps earlier replies, and the file is closed on return, so
// its bytes are written by then.
void FakeNodeFolder::add_reply(const QString& input, const QString& output) {
    QFile replies(dir_.path() + QStringLiteral("/replies"));
    if (replies.open(QIODevice::Append))
        replies.write((input + QLatin1Char('\t') + output + QLatin1Char('\n')).toUtf8());
}

FakeNodeFolder::~FakeNodeFolder() {
    qputenv("FAKE_VNS_TRANSCRIPT", old_transcript_);
    qputenv("FAKE_VNS_STDIN_LOG", old_log_);
    qputenv("FAKE_VNS_IGNORE_EXIT", old_ignore_);
    qputenv("FAKE_VNS_REPLIES", old_replies_);
}

std::string FakeNodeFolder::folder() const {
    return dir_.path().toStdString() + "/";
}

QStringList FakeNodeFolder::received() const {
    return read_lines(dir_.path() + QStringLiteral("/stdin.log"));
}

// Read from a second file beside the input log; empty while that file does not exist.
QString FakeNodeFolder::working_folder() const {
    return read_lines(dir_.path() + QStringLiteral("/stdin.log.cwd")).value(0);
}

// Only the variable changes here; paths the core has already worked out keep pointing at the
// former folder.
TempDataFolder::TempDataFolder() : old_local_(qgetenv("LOCALAPPDATA")) {
    qputenv("LOCALAPPDATA", QFile::encodeName(dir_.path()));
}

TempDataFolder::~TempDataFolder() {
    qputenv("LOCALAPPDATA", old_local_);
}

// This must match the path the GUI builds below LOCALAPPDATA, or the helpers here would read and
// write files the GUI never uses.
QString TempDataFolder::userinfo() const {
    return dir_.path() + QStringLiteral("/VelkoNode/userinfo");
}

QString TempDataFolder::path_of(const QString& name) const {
    return userinfo() + QLatin1Char('/') + name;
}

QByteArray TempDataFolder::read(const QString& name) const {
    QFile file(path_of(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TempDataFolder::write(const QString& name, const QByteArray& bytes) const {
    // Creates missing parent folders and accepts existing ones, so a test can place a file before
    // the GUI has made its folder.
    QDir().mkpath(userinfo());
    QFile file(path_of(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

bool TempDataFolder::exists(const QString& name) const {
    return QFile::exists(path_of(name));
}

IsolatedNodeEnvironment::IsolatedNodeEnvironment() {
    old_local_ = qgetenv("LOCALAPPDATA");
    old_config_ = qgetenv("XDG_CONFIG_HOME");
    old_settings_ = qgetenv("VN_SETTINGS_FILE");
    const QString base = dir_.path();
    // With nothing listening on this port, loopback refuses a connection at once, so requests fail
    // quickly instead of waiting for a timeout.
    const QString closed = QStringLiteral("http://127.0.0.1:9");
    // The JSON library turns a list of pairs that start with a string into an object. Hence the
    // double braces around a single pair: with one brace less, it would become a two-element
    // array.
    const nlohmann::json settings = {
        {"whatsonchain", {{"api_base", (closed + QStringLiteral("/v1/bsv/main")).toStdString()}}},
        {"arc", {{"api_base", closed.toStdString()}}},
        {"junglebus",
         {{"origin", closed.toStdString()},
          {"websocket_url", "ws://127.0.0.1:9/connection/websocket"}}},
        {"ordinals", {{"api_base", (closed + QStringLiteral("/api")).toStdString()}}},
        {"operator",
         {{"origin", closed.toStdString()},
          {"domain", "localhost"},
          {"pin_address", "127.0.0.1"},
          {"update_page", (closed + QStringLiteral("/download")).toStdString()}}},
        {"local_paymail", {{"port", 0}}},
    };
    QFile file(base + QStringLiteral("/settings.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray::fromStdString(settings.dump()));
    // The settings must be on disk before a node started later opens them. The file name stays
    // available after closing.
    file.close();
    qputenv("LOCALAPPDATA", QFile::encodeName(base));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base));
    qputenv("VN_SETTINGS_FILE", QFile::encodeName(file.fileName()));
}

IsolatedNodeEnvironment::~IsolatedNodeEnvironment() {
    qputenv("LOCALAPPDATA", old_local_);
    qputenv("XDG_CONFIG_HOME", old_config_);
    qputenv("VN_SETTINGS_FILE", old_settings_);
}

std::vector<pid_t> child_pids(pid_t parent) {
    std::vector<pid_t> pids;
    // The kernel lists children per thread that started them, so each thread is read; the main
    // thread alone would miss a child started by a worker. If the process is gone, the listing is
    // empty and so is the result.
    QDir tasks(QStringLiteral("/proc/%1/task").arg(parent));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task) + QStringLiteral("/children"));
        // A thread can end between the listing and this open.
        if (!children.open(QIODevice::ReadOnly))
            continue;
        // The ids are followed by a space each, so "12 34 " splits into "12", "34" and ""; the
        // empty piece fails the conversion and is skipped.
        for (const QByteArray& id : children.readAll().split(' ')) {
            bool ok = false;
            const int pid = id.trimmed().toInt(&ok);
            if (ok && pid > 0)
                pids.push_back(pid);
        }
    }
    return pids;
}

bool process_ended(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The state follows the command name in parentheses.
    const qsizetype close = text.lastIndexOf(')');
    // Text without a parenthesis, such as an empty read when the process vanishes after the open,
    // counts as ended. An id reused by a new process counts as running.
    return close < 0 ||
           (close + 2 < text.size() && (text.at(close + 2) == 'Z' || text.at(close + 2) == 'X'));
}

}  // namespace vn::test
