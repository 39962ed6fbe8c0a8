// Reports: the command's checks, the record, the envelope, the signature and
// the payment, each failure answered with one "[VN-REPORT]" fail line.
#include "node/messaging/reports.h"

#include <ctime>
#include <optional>

#include "node/channels/channel_state.h"
#include "node/core/autopay_notice.h"
#include "node/core/command_list.h"
#include "node/core/program_state.h"
#include "node/core/settings.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/messaging/dm_envelope.h"
#include "node/messaging/record_fields.h"
#include "node/messaging/record_signing.h"
#include "node/wallet/sends.h"
#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

// Turns a "send report" command line into a sealed, signed and paid record. cmd_send_report takes
// the text out of the line, and send_report_text then runs the checks, builds the record, packs
// the text into it, signs it, writes it as JSON and pays, each step working on the result of the
// one before. A failure ends the attempt at that step with a single fail tag line. Nothing is kept
// here between calls: settings, wallet, channel and command line are read anew each time.
constexpr std::string_view kReportSpend = "1001";

void report_fail(const std::string& message, const std::string& code) {
    // The auto pay check passes no message, since it calls show_autopay_reminder instead; the tag
    // line goes out either way.
    if (!message.empty())
        console_print(message);
    emit_tag_line(tag_line("[VN-REPORT]", {"fail", code}));
}

bool is_blank_crlf(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The first failing check's message and code; false when all pass.
bool refuse_report(const std::string& text, std::string& alias) {
    // The order of the checks decides which code is given: with auto pay off mode 2 and no wallet
    // connected, only "auto pay" is reported.
    if (autopay_mode() != 2) {
        show_autopay_reminder(false);
        report_fail("", "auto pay");
        return true;
    }
    if (!trel_hd_connected()) {
        report_fail("Connect a Trel HD wallet first.", "no wallet");
        return true;
    }
    if (text.empty()) {
        report_fail("Report is empty.", "empty");
        return true;
    }
    // Counted in bytes: 1000 two-byte UTF-8 characters still pass, 1001 make 2002 bytes and are
    // refused.
    if (text.size() > kMaxReportBytes) {
        report_fail("Report is too long (2000 characters).", "too long");
        return true;
    }
    // Set only once the earlier checks have passed, so the caller may use alias only after a false
    // answer, when it is not empty.
    alias = trel_paymail_alias();
    if (alias.empty()) {
        report_fail("Publish a @" + settings().paymail_domain + " name before sending a report.",
                    "no paymail");
        return true;
    }
    return false;
}

void send_report_text(const std::string& text) {
    std::string alias;
    if (refuse_report(text, alias))
        return;
    const std::string recipient = settings().report_recipient;
    nlohmann::json record = build_report_record(alias, recipient, current_channel(),
                                                static_cast<std::int64_t>(std::time(nullptr)));
    std::string error;
    if (!pack_dm_text(text, alias, recipient, record, error)) {
        // An empty error means the packing gave no reason, so a general one is used; otherwise the
        // error is both message and code.
        if (error.empty())
            report_fail("Could not encrypt the report.", "encrypt");
        else
            report_fail(error, error);
        return;
    }
    // Signing follows packing, so that the signature is made over the record as the envelope left
    // it.
    if (!sign_record(record, error)) {
        report_fail(error, error);
        return;
    }
    // Written exactly as signed, or refused: a text that is not UTF-8 (a
    // channel name typed in another encoding) cannot be written as JSON.
    const std::optional<std::string> payload = record_json_text(record);
    if (!payload) {
        report_fail("Report not sent: a text in it is not UTF-8.", "not utf-8");
        return;
    }
    // Payment comes last: a report that cannot be packed, signed or written costs no fee.
    const std::string answer = pay_report_fee(*payload);
    if (!answer.starts_with("success")) {
        report_fail(answer, answer);
        return;
    }
    // Skips "success" (7 characters) and two more: "success: ab12" gives "ab12". An answer of 9
    // characters or fewer is passed on whole.
    const std::string txid = answer.size() > 9 ? trim_blank_crlf(answer.substr(9)) : answer;
    console_print("Report sent.");
    emit_tag_line(tag_line("[VN-REPORT]", {"ok", txid}));
    // Reached only after a successful payment, so a failed report never announces a spend.
    emit_tag_line(tag_line("[VN-SPEND]", {kReportSpend}));
}

}  // namespace

std::string trim_blank_crlf(std::string_view text) {
    // Emptiness is tested first because front() of an empty view is undefined; a text of blanks
    // alone shrinks to "".
    while (!text.empty() && is_blank_crlf(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank_crlf(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string report_text_of_line(std::string_view line) {
    // Cuts by length without comparing, so the line must already have matched the command, as
    // cmd_send_report makes sure.
    const std::size_t words = command_words(Command::send_report).size();
    std::string_view rest = line.size() > words ? line.substr(words) : std::string_view();
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    std::string text(rest);
    for (char& c : text) {
        if (c == '\x1e')
            c = '\n';
    }
    // Trimming after the 0x1E change also drops line feeds made at the ends: 0x1E "A" 0x1E "B"
    // 0x1E becomes "A", a line feed, "B".
    return trim_blank_crlf(text);
}

nlohmann::json build_report_record(const std::string& handle, const std::string& recipient,
                                   const std::string& channel, std::int64_t ts) {
    // Each inner pair starts with a string, so nlohmann::json builds an object here and not an
    // array.
    nlohmann::json record = {{"protocol", "ZPT-Parlo"}, {"type", "report"},
                             {"app", "VelkoNode"},      {"handle", handle},
                             {"to_handle", recipient},  {"ts", ts}};
    if (!is_no_channel(channel))
        record["channel"] = channel;
    return record;
}

bool cmd_send_report() {
    const std::string& line = command_line();
    if (!command_matches(line, Command::send_report))
        return false;
    // The outcome shows only in the tag lines; the command counts as handled even when the report
    // was refused.
    send_report_text(report_text_of_line(line));
    return true;
}

}  // namespace vn
