// The line filter, the tag dispatcher and the scrollback.
#include "gui/shell/line_pipeline.h"

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/admin_ban_state.h"
#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/pending_send.h"
#include "gui/shell/tag_handlers.h"
#include "gui/shell/ui_flows.h"
#include "gui/views/chat_log.h"
#include "gui/views/view_services.h"

namespace vn {
namespace {

// Takes each line from the node or the GUI through a fixed series of filters, and what is left is
// stored and drawn. relay_node_line is the entry: it drops noise, offers the line to the tag
// routes, recognises chat records that are already known, and discards unclaimed tags and payment
// notices. A line that passes goes into the scrollback, from which the chat can be rebuilt, and
// then to the renderer.
bool is_noise_line(const QString& line) {
    for (const char* noise : {">", "Loading profile.", "Loading profile", "VelkoNode started."}) {
        if (iequals(line, QLatin1String(noise)))
            return true;
    }
    return false;
}

void append_scrollback(const QString& line) {
    QStringList& scrollback = pipeline_state().scrollback;
    scrollback.append(line);
    if (scrollback.size() > kScrollbackLimit)
        scrollback.remove(0, kScrollbackTrim);
}

}  // namespace

PipelineState& pipeline_state() {
    static PipelineState state;
    return state;
}

// The order matters twice: an earlier route is asked first, and a route's position plus one is
// what dispatch_tagged_line returns, so inserting a row shifts the numbers after it. Each prefix
// includes its closing bracket, which keeps "[VN-REACT]" from matching a "[VN-REACT-ERR]" line.
const std::vector<TagRoute>& tag_routes() {
    static const std::vector<TagRoute> routes = {
        {{"[VN-AUTOPAY]"}, on_tag_autopay},
        {{"[VN-INDEXER]"}, on_tag_indexer},
        {{"[VN-LOAD]"}, on_tag_load},
        {{"[VN-LOOKUP]"}, on_tag_lookup},
        {{"[VN-PROFILE]"}, on_tag_profile},
        {{"[VN-AVATAR]"}, on_tag_avatar},
        {{"[VN-BALANCE]"}, on_tag_balance},
        {{"[VN-SPEND]"}, handle_spend_line},
        {{"[VN-SAVE-DONE]", "[VN-SAVE-FAIL]"}, on_tag_save_result},
        {{"[VN-REPORT]"}, on_tag_report},
        {{"[VN-CHANNEL-FEE]"}, on_tag_channel_fee},
        {{"[VN-JOIN-FEE]"}, on_tag_join_fee},
        {{"[VN-CLAIM-ADMIN]"}, on_tag_claim_admin},
        {{"[VN-CONFIRM]"}, on_tag_confirm},
        {{"[VN-ADMIN-BEGIN]", "[VN-ADMIN-END]", "[VN-ADMIN-FAIL]", "[VN-ADMIN-ADD]",
          "[VN-ADMIN-DROP]", "[VN-ADMIN-CH]"},
         on_tag_admin},
        {{"[VN-BANLIST-BEGIN]", "[VN-BANLIST-TRUNC]", "[VN-BANLIST-END]", "[VN-BANLIST-FAIL]",
          "[VN-BANLIST-H]"},
         on_tag_banlist},
        {{"[VN-BANNED]"}, on_tag_banned},
        {{"[VN-UNBANNED]"}, on_tag_unbanned},
        {{"[VN-PRESENT-OFF]", "[VN-PRESENT-FAIL]", "[VN-PRESENT-BEGIN]", "[VN-PRESENT-END]",
          "[VN-PRESENT]"},
         on_tag_present},
        {{"[VN-CONTACTS-BEGIN]", "[VN-CONTACTS-END]", "[VN-CONTACT]"}, on_tag_contacts},
        {{"[VN-TREL]"}, on_tag_trel},
        {{"[VN-REACT]", "[VN-REACT-ERR]"}, handle_react_line},
        {{"[VN-NID]", "[VN-NID-ERR]"}, handle_nid_line},
    };
    return routes;
}

int dispatch_tagged_line(const QString& line) {
    if (!line.startsWith(QLatin1String("[VN-")))
        return 0;
    const std::vector<TagRoute>& routes = tag_routes();
    for (std::size_t i = 0; i < routes.size(); ++i) {
        bool ours = false;
        for (const char* prefix : routes[i].prefixes) {
            if (line.startsWith(QLatin1String(prefix))) {
                ours = true;
                break;
            }
        }
        // A handler may decline by returning false; the search then goes on, and a line that
        // nobody claims yields 0 and continues through relay_node_line.
        if (ours && routes[i].handler(line))
            return static_cast<int>(i) + 1;
    }
    return 0;
}

void relay_node_line(const QString& text) {
    QString line = trim_trailing_blanks(text);
    if (line.isEmpty())
        return;
    // This runs before the filters so that it sees tagged and noise lines too, not just those that
    // reach the chat.
    check_send_failure(line);
    if (is_noise_line(line))
        return;
    // A tag printed right after a prompt on the same line still counts.
    const QString unprompted = strip_prompt(line);
    // Only a tagged line loses its prompt; other text is stored and drawn with the prompt still in
    // front.
    if (unprompted.size() > 3 && unprompted.startsWith(QLatin1String("[VN-")))
        line = unprompted;
    if (dispatch_tagged_line(line) != 0)
        return;
    note_ban_list_refusal(unprompted);

    ChatLine record;
    const bool parsed = parse_msg_record(line, record);
    // A record without an id cannot be recognised as a repeat, so it is not looked up.
    if (parsed && !record.id.isEmpty() && find_chat_line(record.id) != nullptr) {
        // The node repeats records it sees again: nothing new to store or draw.
        if (is_self_handle(record.handle) && match_pending_echo(record)) {
            // The repeat may be the echo of the user's own pending message. It has to be confirmed
            // here, because the return below keeps the record from the renderer.
            confirm_pending_send(kind_code(record.kind), record.text);
        }
        render_thread_view();
        refresh_dm_windows();
        return;
    }
    // Chat records carry a tag as well, so only tagged lines that fail to parse or lack an id are
    // dropped, which keeps raw tags out of the chat.
    if ((!parsed || record.id.isEmpty()) && line.startsWith(QLatin1String("[VN-")))
        return;
    // Leaving before the append keeps payment notices out of the scrollback, so a rebuild does not
    // bring them back.
    if (is_payment_notice_line(line))
        return;
    append_scrollback(line);
    render_node_line(line);
}

}  // namespace vn
