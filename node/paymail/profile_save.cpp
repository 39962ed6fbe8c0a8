// Profile save. Saving needs Auto Pay and a connected wallet, which cannot be
// had yet, so a save is always refused; there is no saved profile to load.
#include "node/paymail/profile_save.h"

#include "node/core/autopay_notice.h"
#include "node/core/program_state.h"
#include "node/core/tagged_output.h"
#include "node/wallet/wallet_state.h"

namespace vn {

bool load_profile() { return false; }

void save_profile_command() {
    if (autopay_mode() != kModeOn) {
        show_autopay_reminder(true);
    } else if (!trel_hd_connected()) {
        write_out_locked("Connect Trel first.\n");
    }
    if (!stdout_is_console()) emit_tag_line("[VN-SAVE-FAIL]");
}

}  // namespace vn
