// Internals shared by the list windows' core files: the openers the main
// window's commands and the menu windows share, and small helpers for
// prompts, menus, boxes and closing windows.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include "gui/dialogs/list_window_hooks.h"

namespace vn {

// Opens (or raises) a window through the widgets' hook; true when it was open.
bool show_list_window(ListWindowKind kind, QObject* owner);
void close_list_window(ListWindowKind kind);

// The openers: each shows its window and starts what it needs (a lookup, a
// fill, a refresh).
void open_contacts_window(QObject* owner);
void open_threads_window(QObject* owner);
void open_dm_list_window(QObject* owner);
void open_channel_list_window(QObject* owner);
void open_present_window(QObject* owner);
void open_recall_window(QObject* owner);
void open_spend_window(QObject* owner);
void open_admin_channels_window(QObject* owner);
void open_banned_list_window(QObject* owner);
// The join prompt; on OK the join flow with the answer.
void prompt_join_channel(QObject* owner);

// The prompt hook; false when there is none or it was cancelled.
bool ask_list_prompt(const PromptParams& request, QString* out);
// A warning box with texts from the text table, owned by the given window
// (null: the main window).
void warn_list_box(QObject* owner, const char* title_key, const char* text_key);

}  // namespace vn
