// Helpers shared by the VelkoNode tests: a clean GUI core per test, a chat log
// that records what is drawn, a receiver of posted application messages, a
// stand-in VNS in its own program folder, and bounded waits on the event loop.
#pragma once

#include <QObject>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/shell/app_messages.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/gui_text.h"

namespace vn::test {

// The field separator as a string, to build tagged lines with.
inline const QString US = QString(kTagSeparator);

// A tagged line: the tag, then each field behind a U+001F separator.
QString tagged(const char* tag, const QStringList& fields);

// Resets every piece of GUI core state and sets the language to English.
void reset_gui_core();

// The state of a user who may pay for a channel's actions: `handle` with a
// connected wallet in `channel`, Auto Pay on.
void join_as_paying_user(const QString& channel, const QString& handle);

// Clocks a test moves by hand; install() makes them the core's clocks.
struct ManualClock {
    std::uint64_t ms = 5'000'000;
    std::int64_t unix = 1'700'000'000;
    void install();
    // Both clocks move on (the Unix clock by whole seconds).
    void advance_ms(std::uint64_t step);
};

// A message input the core reads and fills.
class FakeInput : public InputBoxSink {
  public:
    QString input_text() const override;
    void set_input_text(const QString& t) override;
    QString text;
    int sets = 0;
};

// Parses tests/data/<relative_path>.
nlohmann::json read_test_json(const std::string& relative_path);

// Runs the event loop until done() holds or about 20 s have passed; the
// result of done() then. A bound for a hung test, not a timing check.
bool wait_until(const std::function<bool()>& done);

// A TCP socket listening on 127.0.0.1 at a port the system chose (written to
// *port); the caller closes it.
int listen_on_loopback(int* port);

// A chat log that records each append.
class RecordingLog : public ChatLogSink {
  public:
    struct Piece {
        QString text;
        QRgb colour;
        int points;
    };
    void append_colored(const QString& text, QRgb colour, int points) override;
    void clear() override { pieces.clear(); }
    qint64 text_length() const override;
    void scroll_to_end() override {}
    // The whole text with CR LF line ends turned into "\n".
    QString text() const;
    // The lines of the text, empty ones left out.
    QStringList lines() const;

    std::vector<Piece> pieces;
};

// Receives the posted application messages while it lives, and installs
// itself as the main window and the chat log of the core.
class PostRecorder : public QObject {
  public:
    PostRecorder();
    ~PostRecorder() override;
    // Posted node lines, in arrival order.
    QStringList node_lines() const;
    bool output_ended() const;

    std::vector<AppPost> posts;
    RecordingLog log;
    // When set, every post is also handed to it (after being recorded).
    std::function<void(AppPost&)> forward;
};

// A program folder holding the scripted VNS, with its transcript and the
// file its standard input is recorded in.
class FakeNodeFolder {
  public:
    // transcript: the bytes the stand-in prints before reading its input.
    explicit FakeNodeFolder(const std::string& transcript, bool ignore_exit = false);
    ~FakeNodeFolder();
    std::string folder() const;  // with its trailing '/'
    // The lines the stand-in has read so far.
    QStringList received() const;
    QString working_folder() const;
    // From now on the stand-in answers the input line with the output line
    // ("{now}" in it becomes the Unix time).
    void add_reply(const QString& input, const QString& output);

  private:
    QTemporaryDir dir_;
    QByteArray old_transcript_, old_log_, old_ignore_, old_replies_;
};

// A core test with the scripted VNS running: what the GUI sends reaches it.
class NodeBackedTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Every line the node has read, once a marker sent last has arrived.
    QStringList sent_lines();
    // The lines the node has read since the last call, without the avatar
    // lookups a filled list asks for (the stand-in never answers them).
    QStringList new_lines();

    FakeNodeFolder fake_{""};
    std::unique_ptr<PostRecorder> recorder_;
    int markers_ = 0;
    int seen_ = 0;
};

// An environment in which the real VNS touches nothing outside a temporary
// folder and reaches no service: its data folder, its seal key folder, and a
// settings file that points every endpoint at a closed loopback port.
class IsolatedNodeEnvironment {
  public:
    IsolatedNodeEnvironment();
    ~IsolatedNodeEnvironment();

  private:
    QTemporaryDir dir_;
    QByteArray old_local_, old_config_, old_settings_;
};

// LOCALAPPDATA pointed at a fresh folder while it lives, so the GUI's
// userinfo files of one test never meet another's.
class TempDataFolder {
  public:
    TempDataFolder();
    ~TempDataFolder();
    // The userinfo folder the GUI's files go to, and one file's path there.
    QString userinfo() const;
    QString path_of(const QString& name) const;
    // The bytes of a userinfo file (empty when it is missing), and a write.
    QByteArray read(const QString& name) const;
    void write(const QString& name, const QByteArray& bytes) const;
    bool exists(const QString& name) const;

  private:
    QTemporaryDir dir_;
    QByteArray old_local_;
};

// The ids of the direct children of a process, read from /proc.
std::vector<pid_t> child_pids(pid_t parent);

// True once the process is gone or a zombie.
bool process_ended(pid_t pid);

}  // namespace vn::test
