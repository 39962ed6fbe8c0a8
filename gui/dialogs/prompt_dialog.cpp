// The prompts do not exist yet: nothing is asked and nothing is confirmed.
#include "gui/dialogs/prompt_dialog.h"

namespace vn {

bool prompt_text(QWidget* owner, const QString& title, const QString& caption, QString& out,
                 int max_chars, const QString& initial, const QString& hint) {
    (void)owner;
    (void)title;
    (void)caption;
    (void)out;
    (void)max_chars;
    (void)initial;
    (void)hint;
    return false;
}

bool prompt_friend(QString& out) {
    (void)out;
    return false;
}

}  // namespace vn
