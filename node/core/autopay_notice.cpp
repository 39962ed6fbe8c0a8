// The Auto Pay state line and the reminder to turn Auto Pay on.
#include "node/core/autopay_notice.h"

#include <atomic>
#include <string>
#include <string_view>

#include "node/core/console_colours.h"
#include "node/core/program_state.h"
#include "node/core/tagged_output.h"

namespace vn {
namespace {

// Reports the Auto Pay mode to a program reading the output, and prints a reminder that this flag
// keeps from repeating until it is reset. The state line neither reads nor changes the flag.
std::atomic<bool> g_reminder_shown{false};

std::string coloured(std::string_view words) {
    std::string out(kNameColour);
    out += words;
    out += kReset;
    return out;
}

}  // namespace

void emit_autopay_state() {
    if (stdout_is_console()) return;
    // Any mode other than kModeOn is reported as "off".
    emit_tag_line(tag_line("[VN-AUTOPAY]", {autopay_mode() == kModeOn ? "on" : "off"}));
}

void show_autopay_reminder(bool forced) {
    if (g_reminder_shown.load() && !forced) return;
    // A forced call sets the flag as well, so a later unforced one stays quiet.
    g_reminder_shown = true;
    write_out_locked("\nTurn " + coloured("Auto Pay") + " on via the " + coloured("Settings") +
                     " to use Velko Node!\nPlease make sure to read the " + coloured("Fee List") +
                     " and " + coloured("Terms of use") + " in the " + coloured("Read Me tab") +
                     ".\n");
}

void reset_autopay_reminder() { g_reminder_shown = false; }

}  // namespace vn
