// The rules of the GUI's userinfo files on bytes: how vn_ui.txt, vn_font.txt,
// vn_indexer.txt, the five list files and vn_dm_wnd.txt are read and
// written. No file is touched, so every rule runs on any input (the fuzz
// target of these files uses them as the program does).
#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

#include "gui/shell/list_files.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/window_layout.h"

namespace vn {

// Line reading.
// The pieces a line reader with a buffer of max_piece bytes (plus its end
// mark) returns: each piece ends after a line feed or after max_piece bytes.
QList<QByteArray> read_line_pieces(const QByteArray& bytes, qsizetype max_piece);
// The lines of a list file: split at LF, one CR removed from each line's end,
// empty lines left out.
QList<QByteArray> split_list_file_lines(const QByteArray& bytes);

// Settings files.
// vn_font.txt: its first 31 bytes' leading number, when 11..24.
void read_font_file_text(const QByteArray& bytes, UiSettings& settings);
// vn_ui.txt: line by line (pieces of at most 127 bytes), known keys only.
void read_ui_settings_text(const QByteArray& bytes, UiSettings& settings);
// vn_indexer.txt: the choice its first 31 bytes give; `current` when empty.
int indexer_from_choice_text(const QByteArray& bytes, int current);
// The lines of vn_ui.txt; `language` is the index whose code is written.
QByteArray ui_settings_file_text(const UiSettings& settings, int language);
// The word of vn_indexer.txt for an indexer ("woc" for any unknown value).
QByteArray indexer_file_text(int indexer);

// List files.
QByteArray threads_file_text(const QList<ThreadEntry>& threads);
QList<ThreadEntry> read_threads_file_text(const QByteArray& bytes);
QByteArray dms_file_text(const QList<DmEntry>& dms);
QList<DmEntry> read_dms_file_text(const QByteArray& bytes);
QByteArray hidden_file_text(const QSet<QString>& ids);
QSet<QString> read_hidden_file_text(const QByteArray& bytes);
QByteArray channel_names_file_text(const QStringList& names);
// Trimmed, unique (ASCII case ignored), empty lines left out; with
// skip_txids, 64-hex-digit lines (transaction ids, not channels) too.
QStringList read_channel_names_text(const QByteArray& bytes, bool skip_txids);

// The window-place file.
// The work area of the screen at a point (an empty rectangle: none known).
using WorkAreaOf = std::function<QRect(QPoint)>;
// The clamp onto a work area: at least min_w by min_h; at least 60 pixels of
// width and 40 of height inside the area's right and bottom edges; not left
// of the area when less than 60 pixels would show, not above its top.
void clamp_slot_to_area(WindowSlot& slot, int min_w, int min_h, const QRect& area);
// The text of the file from a layout, the "dm" lines to write and the thread
// slot as written.
QByteArray window_layout_file_text(const WindowLayout& layout, const QList<WindowSlot>& dm_lines,
                                   const WindowSlot& thread);
// Reads the lines into the slots, clamping each on its work area.
void read_window_layout_lines(const QByteArray& bytes, WindowLayout& layout,
                              const WorkAreaOf& work_area);

}  // namespace vn
