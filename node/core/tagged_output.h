// Everything VNS prints goes through here: tagged lines for VelkoNode, human
// text for a console, and the start-up progress tag. One recursive output lock
// keeps lines from different threads whole.
#pragma once

#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

namespace vn {

// Separator between the fields of a tagged line (ASCII unit separator).
inline constexpr char kFieldSeparator = '\x1f';

// The process-wide output lock. Recursive: a writer holding it writes through
// std::cout, whose installed VnLockBuf takes it again on the same thread.
std::recursive_mutex& output_lock();

// True when standard output is a terminal (isatty). Decided at each call.
bool stdout_is_console();

// Installs the locked stream buffer on std::cout (once per process) and turns
// on unit buffering for std::cout and std::cerr. Called only for a pipe.
void install_locked_stdout();

// Copy of a free-text field with CR, LF and the field separator made blanks.
std::string clean_tag_field(std::string_view field);

// "[VN-X]" followed by each field (cleaned) behind a separator.
std::string tag_line(std::string_view tag, std::initializer_list<std::string_view> fields);

// Writes "\n" + line (trailing CR/LF removed) + "\n" under the lock and flushes.
// Does not test for a console: callers decide whether a tag goes out.
void emit_tag_line(std::string_view line);

// Writes a block of lines in one locked write, preceded by "\n" and ending in
// "\n". An empty block writes nothing.
void emit_tag_block(std::string_view block);

// Human text for a console only; a missing final "\n" is added.
void console_print(std::string_view text);

// Writes the text unchanged under the lock, console or pipe.
void write_out_locked(std::string_view text);

// Start-up progress: enables or disables "[VN-LOAD]" output.
void set_load_progress_enabled(bool enabled);

// "[VN-LOAD]" with the percent clamped to 0..100, only while progress is
// enabled, only on a pipe, and only when it differs from the last value sent.
void emit_load_progress(int percent);

namespace testing {
// Forces the console test's answer (tests only); std::nullopt-like reset with -1.
void force_console_for_tests(int forced);  // 1 console, 0 pipe, -1 ask isatty
// Forgets the last "[VN-LOAD]" value sent.
void reset_load_progress_for_tests();
}  // namespace testing

}  // namespace vn
