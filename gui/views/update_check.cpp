// The update check and its result. The page is the operator's (a build
// setting), read through the project's HTTP wrapper with a cap and a time-out.
#include "gui/views/update_check.h"

#include "gui/shell/app_messages.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/look.h"
#include "gui/views/public_fetch.h"
#include "gui/views/view_services.h"
#include "gui/views/worker_threads.h"
#include "node/core/settings.h"

namespace vn {
namespace {

// Finds out whether a newer build has been published and offers to open its page.
// start_update_check() runs the download and the parsing on a worker thread, which touches no
// flags and only posts a number to the main window. on_update_result() turns that number into the
// two static flags, refreshes the display and asks the user. The flags have no lock, so they
// should be read on the thread that handles the result.
constexpr std::size_t kUpdatePageCap = 400000;

bool& update_flag() {
    static bool flag = false;
    return flag;
}

bool& update_answered_flag() {
    static bool flag = false;
    return flag;
}

std::string trim_blanks(const std::string& s) {
    const char* blanks = " \t\r\n";
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

void update_check_worker(std::int32_t generation) {
    PublicFetchLimits limits;
    limits.max_bytes = kUpdatePageCap;
    const PublicFetchResult page = fetch_public_url(settings().update_page_url, limits);
    const int result = page.received ? parse_version_token(page.body) : -1;
    // The download can outlast the window or the generation it was started for; such a late result
    // is dropped, and the check then stays unanswered.
    if (frame_state().shutting_down.load() || frame_state().worker_generation.load() != generation)
        return;
    AppPost post;
    post.code = AppMessage::UpdateResult;
    // The number is unsigned, so the result is shifted by one: a failure of -1 travels as 0 and
    // build 2015 as 2016.
    post.number = static_cast<quint32>(result + 1);
    post_to_main_window(std::move(post));
}

}  // namespace

std::string find_version_token(const std::string& page) {
    std::size_t at = std::string::npos;
    // The spellings are tried in this order over the whole page, so a double-quoted id wins even
    // if another form stands earlier.
    for (const char* needle : {"id=\"VN-version\"", "id='VN-version'", "id=VN-version"}) {
        at = page.find(needle);
        if (at != std::string::npos)
            break;
    }
    if (at == std::string::npos)
        return {};
    const std::size_t gt = page.find('>', at);
    if (gt == std::string::npos)
        return {};
    const std::size_t lt = page.find('<', gt + 1);
    if (lt == std::string::npos)
        return {};
    return trim_blanks(page.substr(gt + 1, lt - gt - 1));
}

int parse_version_token(const std::string& page) {
    const std::string t = find_version_token(page);
    if (t.empty() || t[0] < '0' || t[0] > '9')
        return -1;
    std::size_t i = 0;
    long major = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        major = major * 10 + (t[i] - '0');
        // Checked after each digit, which keeps a long run of digits from overflowing and the
        // final build number within an int.
        if (major > 100000)
            return -1;
    }
    if (i == t.size())
        return static_cast<int>(major * 1000);
    if (t[i] != '.')
        return -1;
    int minor = 0;
    int digits = 0;
    for (++i; i < t.size() && digits < 3 && t[i] >= '0' && t[i] <= '9'; ++i, ++digits)
        minor = minor * 10 + (t[i] - '0');
    if (i != t.size())
        return -1;
    // The minor part is read as a decimal fraction and padded to three digits: "2.5" gives 2500,
    // "2.05" gives 2050 and "2.015" gives 2015. A fourth digit has already been refused above.
    for (; digits < 3; ++digits)
        minor *= 10;
    return static_cast<int>(major * 1000 + minor);
}

bool update_available() {
    return update_flag();
}

bool update_check_answered() {
    return update_answered_flag();
}

void start_update_check(std::int32_t generation) {
    // Without a page address no result ever arrives, so update_check_answered() stays false.
    if (settings().update_page_url.empty())
        return;
    // No thread: no check this run.
    (void)start_worker_thread([generation] { update_check_worker(generation); });
}

void on_update_result(std::uint32_t number) {
    const int build = static_cast<int>(number) - 1;
    // Both flags are set before the hook and the side state push, so code that reads them from
    // there sees the new result. A failed check gives build -1, which counts as answered but not
    // as newer.
    update_flag() = build > kBuildNumber;
    update_answered_flag() = true;
    if (gui_hooks().version_changed)
        gui_hooks().version_changed();
    push_side_state();
    if (!update_flag())
        return;
    QString body = ui_text("update_body");
    // Each pass fills the first "%s" still left, so the text must name the running version first
    // and the new one second. A text with fewer placeholders is left as it is.
    for (const QString& version : {format_version(kBuildNumber), format_version(build)}) {
        const qsizetype at = body.indexOf(QLatin1String("%s"));
        if (at >= 0)
            body.replace(at, 2, version);
    }
    relay_node_line(ui_text("update_log") + QString::fromStdString(settings().update_page_url));
    const bool yes = gui_hooks().show_question_box &&
                     gui_hooks().show_question_box(QuestionBoxKind::YesNoQuestion,
                                                   ui_text("update_title"), body);
    if (yes && gui_hooks().open_url)
        gui_hooks().open_url(QString::fromStdString(settings().update_page_url));
}

namespace testing {

void reset_update_check_for_tests() {
    update_flag() = false;
    update_answered_flag() = false;
}

}  // namespace testing

}  // namespace vn
