// Tagged-line writers, the locked stdout buffer and start-up progress.
#include "node/core/tagged_output.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <streambuf>

namespace vn {
namespace {

// Funnels output to std::cout through one recursive lock, so that text from several threads does
// not mix inside a write. The emitters shape their text and hand it to write_locked, which inserts
// and flushes it while holding the lock; once install_locked_stdout has run, plain insertions into
// std::cout take the same lock through VnLockBuf. Progress output shares that lock to guard the
// last percent sent.
std::atomic<int> g_forced_console{-1};
std::atomic<bool> g_progress_enabled{false};
int g_last_progress = -1;  // guarded by the output lock

// Forwards every write to the buffer std::cout had before, under the output
// lock, so that even plain stream insertions from several threads stay whole
// insertion by insertion.
class VnLockBuf final : public std::streambuf {
public:
    void wrap(std::streambuf* inner) { inner_ = inner; }

protected:
    int_type overflow(int_type c) override {
        // No put area is ever set up, so each single character put into the stream lands here,
        // while longer runs go through xsputn.
        if (traits_type::eq_int_type(c, traits_type::eof()) || inner_ == nullptr) return c;
        std::lock_guard<std::recursive_mutex> hold(output_lock());
        return inner_->sputc(traits_type::to_char_type(c));
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (inner_ == nullptr) return 0;
        std::lock_guard<std::recursive_mutex> hold(output_lock());
        return inner_->sputn(s, n);
    }
    int sync() override {
        if (inner_ == nullptr) return 0;
        std::lock_guard<std::recursive_mutex> hold(output_lock());
        return inner_->pubsync();
    }

private:
    std::streambuf* inner_ = nullptr;  // not owned
};

VnLockBuf& lock_buf() {
    // Never destroyed: detached threads may still write while the process ends.
    static VnLockBuf* buf = new VnLockBuf();
    return *buf;
}

void write_locked(std::string_view a, std::string_view b, std::string_view c) {
    std::lock_guard<std::recursive_mutex> hold(output_lock());
    std::cout << a << b << c;
    std::cout.flush();
}

}  // namespace

std::recursive_mutex& output_lock() {
    // Allocated once and never freed, so the lock stays valid for writes made during static
    // destruction.
    static std::recursive_mutex* lock = new std::recursive_mutex();
    return *lock;
}

bool stdout_is_console() {
    int forced = g_forced_console.load();
    // Any forced value from 0 up skips isatty, and only 1 counts as a console.
    if (forced >= 0) return forced == 1;
    return isatty(STDOUT_FILENO) == 1;
}

void install_locked_stdout() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::cout.setf(std::ios::unitbuf);
        std::cerr.setf(std::ios::unitbuf);
        // The old buffer must be captured before the swap; in the reverse order the lock buffer
        // would wrap itself and every write would recurse without end.
        lock_buf().wrap(std::cout.rdbuf());
        std::cout.rdbuf(&lock_buf());
    });
}

std::string clean_tag_field(std::string_view field) {
    std::string out(field);
    // Replacement is one for one, so "a\r\nb" keeps its length and gets two blanks.
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n' || c == kFieldSeparator; },
        ' ');
    return out;
}

std::string tag_line(std::string_view tag, std::initializer_list<std::string_view> fields) {
    std::string line(tag);
    for (std::string_view f : fields) {
        // The separator precedes every field, so an empty field still keeps its position.
        line += kFieldSeparator;
        line += clean_tag_field(f);
    }
    return line;
}

void emit_tag_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    // The leading newline ends any partial line already on the output, so the tag starts its own
    // line.
    write_locked("\n", line, "\n");
}

void emit_tag_block(std::string_view block) {
    if (block.empty()) return;
    write_locked("\n", block, block.back() == '\n' ? "" : "\n");
}

void console_print(std::string_view text) {
    if (text.empty() || !stdout_is_console()) return;
    if (text.back() == '\n') {
        write_out_locked(text);
    } else {
        write_locked(text, "\n", "");
    }
}

void write_out_locked(std::string_view text) {
    if (text.empty()) return;
    write_locked(text, "", "");
}

void set_load_progress_enabled(bool enabled) { g_progress_enabled = enabled; }

void emit_load_progress(int percent) {
    if (!g_progress_enabled.load() || stdout_is_console()) return;
    percent = std::clamp(percent, 0, 100);
    // Held across compare, store and write, so two threads cannot both send the same percent.
    // After 100, a call with 150 clamps to 100 and is dropped.
    std::lock_guard<std::recursive_mutex> hold(output_lock());
    if (percent == g_last_progress) return;
    g_last_progress = percent;
    emit_tag_line(tag_line("[VN-LOAD]", {std::to_string(percent)}));
}

namespace testing {
void force_console_for_tests(int forced) { g_forced_console = forced; }
void reset_load_progress_for_tests() {
    std::lock_guard<std::recursive_mutex> hold(output_lock());
    // -1 lies outside the clamped range, so the next percent always differs.
    g_last_progress = -1;
}
}  // namespace testing

}  // namespace vn
