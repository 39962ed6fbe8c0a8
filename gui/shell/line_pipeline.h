// Every line of the node (and every system line of the GUI) on the UI thread:
// the noise filter, the tag handlers in their fixed order, the chat records,
// the scrollback kept for re-rendering, and the renderer into the chat.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace vn {

inline constexpr qsizetype kScrollbackLimit = 50000;
inline constexpr qsizetype kScrollbackTrim = 5000;

struct PipelineState {
    QStringList scrollback;           // plain lines and new chat-record lines, oldest first
    bool chat_rerendering = false;    // rerender_chat is feeding the scrollback again
    bool recall_dots_active = false;  // a "..." progress line is the last system entry
    QSet<QString> thread_notes;       // roots whose "started a thread" note is shown
    // While rerender_chat runs: the roots whose note the chat showed before,
    // so that the redrawn chat shows them again where they were.
    QSet<QString> thread_notes_before;
};

PipelineState& pipeline_state();

using TagHandler = bool (*)(const QString& line);

// One place in the dispatcher: the tag prefixes it takes and its handler.
struct TagRoute {
    std::vector<const char*> prefixes;
    TagHandler handler;
};

// The tag handlers in their fixed order.
const std::vector<TagRoute>& tag_routes();

// Offers a line to the tag handlers in order. A handler is asked only when the
// line begins with one of its prefixes, so a tag counts only at the start of
// a line. Returns the 1-based place of the handler that claimed the line, 0
// when none did.
int dispatch_tagged_line(const QString& line);

// The single entry for every line from the node and every GUI system line.
void relay_node_line(const QString& line);

// Renders one stored line into the chat.
void render_node_line(const QString& line);

// Rebuilds the chat from the scrollback.
void rerender_chat();

}  // namespace vn
