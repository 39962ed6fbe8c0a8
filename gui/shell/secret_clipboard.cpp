// Plain and secret copies to the clipboard.
#include "gui/shell/secret_clipboard.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMimeData>

#include "gui/shell/gui_clock.h"

namespace vn {
namespace {

// Copies text to the clipboard and, for a secret, clears it again once its time is up. Only a
// digest and a deadline are kept, and secret_clipboard_tick has to be called repeatedly for the
// wipe to happen.
struct SecretWipe {
    QByteArray digest;  // SHA-256 of the secret's UTF-8; empty when nothing is due
    std::uint64_t due_ms = 0;
};

SecretWipe& wipe_state() {
    static SecretWipe wipe;
    return wipe;
}

QByteArray digest_of(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    QByteArray digest = QCryptographicHash::hash(utf8, QCryptographicHash::Sha256);
    utf8.fill('\0');
    return digest;
}

QClipboard* clipboard() {
    // Gives null when the application is not a graphical one, where QGuiApplication's clipboard
    // cannot be used.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
               ? QGuiApplication::clipboard()
               : nullptr;
}

}  // namespace

void copy_text_to_clipboard(const QString& text) {
    QClipboard* board = clipboard();
    if (text.isEmpty() || board == nullptr)
        return;
    board->setText(text);
}

void copy_secret_to_clipboard(const QString& secret) {
    QClipboard* board = clipboard();
    if (secret.isEmpty() || board == nullptr)
        return;
    auto* data = new QMimeData;
    data->setText(secret);
    // A hint that clipboard managers such as KDE's use to keep the entry out of their history.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    board->setMimeData(data);
    SecretWipe& wipe = wipe_state();
    // A second secret replaces the digest and deadline of the first.
    wipe.digest = digest_of(secret);
    wipe.due_ms = monotonic_ms() + kSecretClipboardMs;
}

void secret_clipboard_tick(std::uint64_t now_ms) {
    SecretWipe& wipe = wipe_state();
    if (wipe.digest.isEmpty() || now_ms < wipe.due_ms)
        return;
    QClipboard* board = clipboard();
    // The clipboard is cleared only if it still holds the secret; anything copied since then
    // stays.
    if (board != nullptr && digest_of(board->text()) == wipe.digest)
        board->clear();
    wipe = SecretWipe{};
}

bool secret_clipboard_armed() {
    return !wipe_state().digest.isEmpty();
}

namespace testing {
void reset_secret_clipboard_for_tests() {
    wipe_state() = SecretWipe{};
}
}  // namespace testing

}  // namespace vn
