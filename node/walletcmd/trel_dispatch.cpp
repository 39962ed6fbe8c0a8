// The command table. Rows are tried in order and the first match takes the
// line; "exact" rows match the whole line, "prefix" rows the line's start
// (their trailing blank included) with the rest as the argument.
#include "node/walletcmd/trel_dispatch.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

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

enum class Match { exact, prefix };
enum class Arg { none, blanks, blanks_quotes, rest };

struct Row {
    std::string_view text;
    Match match;
    Arg arg;
    bool secret_argument;  // the argument is wiped after the command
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
    console_print(std::string(kHelp) + "Named wallets live in " + data_dir() + "/wallets/.\n" +
                  std::string(kHelpAfterFolder));
}

void import_row(const std::string& path) {
    if (trel_import(path).rfind("success", 0) == 0) {
        console_print("Imported Trel wallet. Longcode: " + trel_longcode() + "\n");
    }
}

void peek(const std::string&) {
    {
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
    if (!parse_pay_argument(argument, destination, sats, error)) {
        trel_error_line(error);
        return;
    }
    trel_pay(destination, sats);
}

// clang-format off
constexpr Row kRows[] = {
    {"trel", Match::exact, Arg::none, false, help},
    {"trel help", Match::exact, Arg::none, false, help},
    {"trel create", Match::exact, Arg::none, false, [](const std::string&) { trel_create(); }},
    {"trel connect", Match::exact, Arg::none, false, [](const std::string&) { trel_connect(); }},
    {"trel unbind", Match::exact, Arg::none, false, [](const std::string&) { trel_unbind(); }},
    {"trel select ", Match::prefix, Arg::blanks, false, [](const std::string& a) { trel_select(a); }},
    {"trel claim ", Match::prefix, Arg::blanks, false, [](const std::string& a) { trel_claim(a); }},
    {"trel sweep-wif ", Match::prefix, Arg::blanks_quotes, true, [](const std::string& a) { trel_sweep_wif(a); }},
    {"trel import ", Match::prefix, Arg::blanks_quotes, false, import_row},
    {"trel migrate", Match::exact, Arg::none, false, [](const std::string&) { trel_migrate(); }},
    {"trel restore ", Match::prefix, Arg::blanks, true, [](const std::string& a) { trel_restore(a); }},
    {"trel address", Match::exact, Arg::none, false, [](const std::string&) { trel_address(); }},
    {"trel address new", Match::exact, Arg::none, false, [](const std::string&) { trel_address_new(); }},
    {"trel address prev", Match::exact, Arg::none, false, [](const std::string&) { trel_address_prev(); }},
    {"trel detach", Match::exact, Arg::none, false, [](const std::string& a) { trel_detach(a); }},
    {"trel detach ", Match::prefix, Arg::blanks, false, [](const std::string& a) { trel_detach(a); }},
    {"trel accounts", Match::exact, Arg::none, false, [](const std::string&) { trel_accounts(); }},
    {"trel wif", Match::exact, Arg::none, false, [](const std::string& a) { trel_wif(a); }},
    {"trel wif ", Match::prefix, Arg::rest, false, [](const std::string& a) { trel_wif(a); }},
    {"trel balance", Match::exact, Arg::none, false, [](const std::string&) { trel_balance(); }},
    {"trel status", Match::exact, Arg::none, false, [](const std::string&) { trel_status_now(); }},
    {"trel peek", Match::exact, Arg::none, false, peek},
    {"trel pay ", Match::prefix, Arg::blanks, false, pay_row},
    {"trel spike", Match::exact, Arg::none, false, [](const std::string&) { trel_spike(); }},
    {"trel sweep", Match::exact, Arg::none, false, [](const std::string&) { trel_sweep(); }},
};
// clang-format on

bool row_matches(const Row& row, std::string_view line) {
    if (row.match == Match::exact)
        return line == row.text;
    return line.substr(0, row.text.size()) == row.text;
}

std::string row_argument(const Row& row, std::string_view line) {
    if (row.match == Match::exact)
        return {};
    std::string_view rest = line.substr(row.text.size());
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
    return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

std::string strip_blanks_and_quotes(std::string_view text) {
    std::string out = strip_leading_blanks(text);
    while (!out.empty() && (out.front() == '"' || out.back() == '"')) {
        if (out.front() == '"')
            out.erase(0, 1);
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
    destination = rest.substr(0, blank);
    std::string amount = strip_leading_blanks(std::string_view(rest).substr(blank + 1));
    while (!amount.empty() &&
           (amount.back() == ' ' || amount.back() == '\r' || amount.back() == '\n')) {
        amount.pop_back();
    }
    errno = 0;
    char* end = nullptr;
    const long long value = amount.empty() ? 0 : std::strtoll(amount.c_str(), &end, 10);
    if (amount.empty() || errno == ERANGE || end != amount.c_str() + amount.size() || value < 1) {
        error = "error: amount must be a positive satoshi integer.";
        return false;
    }
    sats = value;
    return true;
}

int trel_command_line(const std::string& line) {
    for (const Row& row : kRows) {
        if (!row_matches(row, line))
            continue;
        std::string argument = row_argument(row, line);
        row.run(argument);
        if (row.secret_argument)
            wipe_string(argument);
        return 2;
    }
    return 1;
}

int trel_command() {
    std::string& line = command_line();
    const int handled = trel_command_line(line);
    // Seed words and private keys typed as arguments leave no copy in the
    // shell's line buffer once the command ran.
    if (handled == 2 &&
        (line.rfind("trel restore ", 0) == 0 || line.rfind("trel sweep-wif ", 0) == 0)) {
        wipe_string(line);
    }
    return handled;
}

}  // namespace vn
