// The command table. Rows are tried in order and the first match takes the
// line; each row's words and form (exact, word or prefix) come from the
// command list, and the text after the words is the argument.
#include "node/walletcmd/trel_dispatch.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "node/core/command_list.h"
#include "node/core/data_dir.h"
#include "node/core/program_state.h"
#include "node/core/secret.h"
#include "node/core/tagged_output.h"
#include "node/wallet/balances.h"
#include "node/wallet/keystore.h"
#include "node/wallet/trel_lines.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/app_binding.h"
#include "node/walletcmd/connect_handshake.h"
#include "node/walletcmd/legacy_migration.h"
#include "node/walletcmd/paymail_sync.h"
#include "node/walletcmd/sweeps_pay.h"
#include "node/walletcmd/wallet_addresses.h"
#include "node/walletcmd/wallet_creation.h"
#include "node/walletcmd/wallet_import.h"
#include "node/walletcmd/wallet_key_display.h"
#include "node/walletcmd/wallet_selection.h"

namespace vn {
namespace {

// How the text after a command's words becomes the handler's argument: `none` gives an empty
// string, `blanks` drops leading spaces, `blanks_quotes` also strips double quotes from both ends,
// and `rest` hands the text over unchanged.
enum class Arg { none, blanks, blanks_quotes, rest };

// The command's words and form come from the command list; a word-form
// command alone has an empty argument.
struct Row {
    Command command;
    Arg arg;
    bool secret_argument;  // the argument is wiped after the command
    // A plain function pointer, which lets the table be constexpr; the lambdas in it capture
    // nothing and drop the outcome text their command returns.
    void (*run)(const std::string& argument);
};

constexpr std::string_view kHelp =
    "trel create | restore <12 words> | connect | unbind | select <id>\n"
    "trel migrate | import <path> | detach [name]\n"
    "trel address | address new | address prev | accounts | balance | status\n"
    "trel pay <handle|paymail|1addr> <sats>\n"
    "trel wif [zpt|messenger|market|vmail|ancestry] [index]\n";
// Then the folder of the named wallets (the data-directory rule), then:
constexpr std::string_view kHelpAfterFolder =
    "Apps bind after Trel approves. Disconnect in VN unbinds; it does not park the seed.\n"
    "Channel say and DMs pay from Trel once connected + paymail published.\n"
    "Seed shown once at create/migrate.\n";

void help(const std::string&) {
    // The help is kept in two constants because the line between them needs data_dir(), which is
    // known only at run time.
    console_print(std::string(kHelp) + "Named wallets live in " + data_dir() + "/wallets/.\n" +
                  std::string(kHelpAfterFolder));
}

void import_row(const std::string& path) {
    // Only an outcome that begins with "success" is followed by the longcode line; this row prints
    // nothing for another one.
    if (trel_import(path).rfind("success", 0) == 0) {
        console_print("Imported Trel wallet. Longcode: " + trel_longcode() + "\n");
    }
}

// Announces the paymail if a wallet loads, then answers from the cached balance. A cached balance
// below 1 sat gives no balance line; a status refresh is started in its place.
void peek(const std::string&) {
    {
        // The inner block lets go of the wallet lock before the cached balance is read or a
        // refresh is started.
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        if (load_wallet())
            announce_trel_paymail();
    }
    const std::int64_t sats = cached_balance_sats();
    if (sats >= 1) {
        emit_fields_line("[VN-BALANCE]", std::to_string(sats), current_wallet_id());
    } else {
        start_status_refresh();
    }
}

void pay_row(const std::string& argument) {
    std::string destination, error;
    std::int64_t sats = 0;
    // On false, `error` is already the full line with its "error: " prefix, and the payment is not
    // reached.
    if (!parse_pay_argument(argument, destination, sats, error)) {
        trel_error_line(error);
        return;
    }
    trel_pay(destination, sats);
}

// clang-format off
constexpr Row kRows[] = {
    {Command::trel, Arg::none, false, help},
    {Command::trel_help, Arg::none, false, help},
    {Command::trel_create, Arg::none, false, [](const std::string&) { trel_create(); }},
    {Command::trel_connect, Arg::none, false, [](const std::string&) { trel_connect(); }},
    {Command::trel_unbind, Arg::none, false, [](const std::string&) { trel_unbind(); }},
    {Command::trel_select, Arg::blanks, false, [](const std::string& a) { trel_select(a); }},
    {Command::trel_claim, Arg::blanks, false, [](const std::string& a) { trel_claim(a); }},
    {Command::trel_sweep_wif, Arg::blanks_quotes, true, [](const std::string& a) { trel_sweep_wif(a); }},
    {Command::trel_import, Arg::blanks_quotes, false, import_row},
    {Command::trel_migrate, Arg::none, false, [](const std::string&) { trel_migrate(); }},
    {Command::trel_restore, Arg::blanks, true, [](const std::string& a) { trel_restore(a); }},
    {Command::trel_address, Arg::none, false, [](const std::string&) { trel_address(); }},
    {Command::trel_address_new, Arg::none, false, [](const std::string&) { trel_address_new(); }},
    {Command::trel_address_prev, Arg::none, false, [](const std::string&) { trel_address_prev(); }},
    {Command::trel_detach, Arg::blanks, false, [](const std::string& a) { trel_detach(a); }},
    {Command::trel_accounts, Arg::none, false, [](const std::string&) { trel_accounts(); }},
    {Command::trel_wif, Arg::rest, false, [](const std::string& a) { trel_wif(a); }},
    {Command::trel_balance, Arg::none, false, [](const std::string&) { trel_balance(); }},
    {Command::trel_status, Arg::none, false, [](const std::string&) { trel_status_now(); }},
    {Command::trel_peek, Arg::none, false, peek},
    {Command::trel_pay, Arg::blanks, false, pay_row},
    {Command::trel_spike, Arg::none, false, [](const std::string&) { trel_spike(); }},
    {Command::trel_sweep, Arg::none, false, [](const std::string&) { trel_sweep(); }},
};
// clang-format on

std::string row_argument(const Row& row, std::string_view line) {
    const CommandEntry& entry = command_entry(row.command);
    // Returning when the line is just the words also keeps the cut below in range: for a word-form
    // command `skip` would be one past the end of such a line, and substr would throw.
    if (entry.form == CommandForm::exact || line == entry.words)
        return {};
    // A word-form command's argument follows the blank after its words.
    const std::size_t skip = entry.words.size() + (entry.form == CommandForm::word ? 1 : 0);
    // Words of 8 characters give a skip of 9 in word form, which takes the separating blank as
    // well, and of 8 in prefix form.
    std::string_view rest = line.substr(skip);
    switch (row.arg) {
        case Arg::blanks:
            return strip_leading_blanks(rest);
        case Arg::blanks_quotes:
            return strip_blanks_and_quotes(rest);
        case Arg::rest:
            return std::string(rest);
        case Arg::none:
            break;
    }
    return {};
}

}  // namespace

std::string strip_leading_blanks(std::string_view text) {
    std::size_t start = text.find_first_not_of(' ');
    // A text of spaces alone has no such position; it gives an empty string, where substr at npos
    // would throw.
    return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

std::string strip_blanks_and_quotes(std::string_view text) {
    std::string out = strip_leading_blanks(text);
    // Each round takes at most one quote from either end, so quotes need not be paired: ""abc"
    // becomes "abc after the first round and abc after the second. Blanks that stood inside the
    // quotes stay.
    while (!out.empty() && (out.front() == '"' || out.back() == '"')) {
        if (out.front() == '"')
            out.erase(0, 1);
        // A text that was one lone quote is empty by now, and back() must not be called on an
        // empty string.
        if (!out.empty() && out.back() == '"')
            out.pop_back();
    }
    return out;
}

bool parse_pay_argument(std::string_view argument, std::string& destination, std::int64_t& sats,
                        std::string& error) {
    const std::string rest = strip_leading_blanks(argument);
    const std::size_t blank = rest.find(' ');
    if (blank == std::string::npos) {
        error = "error: trel pay <handle|paymail|1addr> <sats>";
        return false;
    }
    // Written before the amount is checked, so a false return can leave a new destination behind;
    // `sats` changes only on success.
    destination = rest.substr(0, blank);
    std::string amount = strip_leading_blanks(std::string_view(rest).substr(blank + 1));
    // The check below wants the number to reach the end of the text, so trailing blanks and line
    // ends must go first: "500 " followed by a line end becomes "500".
    while (!amount.empty() &&
           (amount.back() == ' ' || amount.back() == '\r' || amount.back() == '\n')) {
        amount.pop_back();
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good amount.
    errno = 0;
    char* end = nullptr;
    const long long value = amount.empty() ? 0 : std::strtoll(amount.c_str(), &end, 10);
    // "12abc" is refused because the parse stops after "12", "0" and "-5" because they are below
    // 1, and a number too large for the type by ERANGE. The empty case is tested first, as `end`
    // is still null then.
    if (amount.empty() || errno == ERANGE || end != amount.c_str() + amount.size() || value < 1) {
        error = "error: amount must be a positive satoshi integer.";
        return false;
    }
    sats = value;
    return true;
}

int trel_command_line(const std::string& line) {
    for (const Row& row : kRows) {
        if (!command_matches(line, row.command))
            continue;
        std::string argument = row_argument(row, line);
        row.run(argument);
        // Wipes the copy that was cut out for the handler; the line it came from is left to
        // trel_command.
        if (row.secret_argument)
            wipe_string(argument);
        return 2;
    }
    return 1;
}

int trel_command() {
    // A reference, so that the wipe below reaches the shell's own buffer and not a copy.
    std::string& line = command_line();
    const int handled = trel_command_line(line);
    // Seed words and private keys typed as arguments leave no copy in the
    // shell's line buffer once the command ran.
    if (handled == 2 && (command_matches(line, Command::trel_restore) ||
                         command_matches(line, Command::trel_sweep_wif))) {
        // The answer 2 does not say which row ran, so the secret commands are matched again, and
        // the wipe comes after that because the match reads the line. A further row with
        // secret_argument set must be named in this condition too, or its line keeps the secret.
        wipe_string(line);
    }
    return handled;
}

}  // namespace vn
