// Shared steps of the paid channel commands.
#include "node/channels/governance_steps.h"

#include "node/core/autopay_notice.h"
#include "node/core/program_state.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/paymail/own_handle.h"
#include "node/wallet/wallet_state.h"

namespace vn {

// Holds the checks a paid channel command makes before it spends, and the reading of the gate's
// answer afterwards. The Auto Pay, wallet, handle and posting-handle checks stay silent when they
// pass and print their own refusal when they fail, so a caller can simply stop on false.
bool governance_autopay_on() {
    if (autopay_mode() == kModeOn)
        return true;
    if (stdout_is_console())
        show_autopay_reminder(false);
    else
        write_out_locked("Auto payments must be turned on\nTurn Auto Pay on via the Settings\n");
    return false;
}

bool governance_wallet_connected() {
    if (trel_hd_connected())
        return true;
    write_out_locked("error: wallet not treled.\n");
    return false;
}

bool governance_handle_known() {
    if (!current_handle().empty())
        return true;
    write_out_locked("Could not read your Trel handle. Connect Trel and try again.\n");
    return false;
}

bool posts_as_admin(const std::string& channel, const std::string& admin) {
    const std::string posts_as = current_handle();
    if (same_handle(admin, posts_as))
        return true;
    const std::string shown = clean_console_text(clean_handle(admin));  // from the records
    write_out_locked("You admin \"" + channel + "\" as @" + shown + ", but this wallet posts as @" +
                     posts_as + ": its records would not count. Use the wallet of @" + shown +
                     " to act as admin there.\n");
    return false;
}

// Matches only at position 0 and by case: "success" with text after it passes, while "Success" or
// an empty answer does not.
bool gate_answer_ok(const std::string& answer) {
    return answer.rfind("success", 0) == 0;
}

// The head must bring its own line feed, since one is added only after a non-empty answer.
void print_not_posted(const std::string& head, const std::string& answer) {
    std::string text = head;
    if (!answer.empty())
        text += answer + "\n";
    write_out_locked(text);
}

std::string governance_fee_text() {
    return format_bsv_from_sats(kGovernanceFeeSats);
}

}  // namespace vn
