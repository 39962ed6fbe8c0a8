// The migration is not built yet: it answers with one error line and leaves
// the wallet as it is.
#include "node/walletcmd/legacy_migration.h"

#include "node/wallet/trel_lines.h"
#include "node/wallet/wallet_state.h"

namespace vn {

std::string trel_migrate() {
    return trel_error_line("error: trel migrate is not available yet.");
}

}  // namespace vn
