// The two one-value prompts: a one-line text prompt and the friend picker.
// Each runs modally and returns when the dialog is gone.
#pragma once

#include <QString>

class QWidget;

namespace vn {

// Asks for one line of text. Returns true with the value (trailing blanks
// removed) in out when the user confirmed a non-empty value; out is left
// untouched otherwise. max_chars 0 means no limit; an empty hint shows no
// second label line.
bool prompt_text(QWidget* owner, const QString& title, const QString& caption, QString& out,
                 int max_chars, const QString& initial = QString(), const QString& hint = QString());

// Asks for one of the user's friends over the main window. Returns true with
// "@" and the friend's handle in out.
bool prompt_friend(QString& out);

}  // namespace vn
