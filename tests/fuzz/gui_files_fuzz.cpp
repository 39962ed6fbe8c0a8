// The GUI's userinfo files on any bytes: the first byte picks the file. Every
// reader finishes, and what it read survives being written and read again
// (the settings with every value, the conversations and the window places
// with the same text the second time, the hidden ids as the reader's CR rule
// says, and the threads and channels once the reader's trimming settled).
#include "fuzz_support.h"
#include "gui/shell/userinfo_file_rules.h"

namespace {

void settings_round_trip(const QByteArray& bytes) {
    vn::UiSettings s;
    vn::read_ui_settings_text(bytes, s);
    const int language = s.language < 0 ? 0 : s.language;
    vn::UiSettings again;
    vn::read_ui_settings_text(vn::ui_settings_file_text(s, language), again);
    if (again.theme != s.theme || again.dark != s.dark || again.sfx != s.sfx ||
        again.sfx_theme != s.sfx_theme || again.timestamps != s.timestamps ||
        again.font_px != s.font_px || again.language != language || again.lookup != s.lookup ||
        again.autopay_known != s.autopay_known || again.autopay != s.autopay ||
        again.spend_range != s.spend_range || again.spend_style != s.spend_style) {
        vn::fuzz::invariant_broken();
    }
}

template <typename Read, typename Write>
void list_round_trip(const QByteArray& bytes, Read read, Write write) {
    const QByteArray once = write(read(bytes));
    if (write(read(once)) != once)
        vn::fuzz::invariant_broken();
}

// For lists whose reader trims a text (and strips a handle's leading "@" or
// "$") that the writer wrote with blanks for its "|", tab and line breaks:
// each writing can bare one more layer of such a text, so the file settles
// within one writing per such character, and then stays the same.
template <typename Read, typename Write>
void list_settles(const QByteArray& bytes, Read read, Write write) {
    qsizetype writings = 2;
    for (char c : bytes) {
        if (c == '|' || c == '\t' || c == '\r' || c == '\n')
            ++writings;
    }
    QByteArray text = write(read(bytes));
    for (qsizetype i = 0; i < writings; ++i) {
        const QByteArray next = write(read(text));
        if (next == text)
            return;
        if (next.size() > text.size())
            vn::fuzz::invariant_broken();  // a file never grows by being read again
        text = next;
    }
    vn::fuzz::invariant_broken();
}

// Ids are written as they are, and reading takes one CR off the end of a
// line: an id is read back the same, or one CR shorter when it ends in one
// (gone when nothing else is left).
void hidden_round_trip(const QByteArray& bytes) {
    const QSet<QString> once = vn::read_hidden_file_text(bytes);
    QSet<QString> expected;
    for (QString id : once) {
        if (id.endsWith(QLatin1Char('\r')))
            id.chop(1);
        if (!id.isEmpty())
            expected.insert(id);
    }
    if (vn::read_hidden_file_text(vn::hidden_file_text(once)) != expected)
        vn::fuzz::invariant_broken();
}

void layout_round_trip(const QByteArray& bytes) {
    const vn::WorkAreaOf area = [](QPoint at) {
        return at.x() < 0 ? QRect(-1280, 0, 1280, 1024) : QRect(0, 0, 1920, 1040);
    };
    vn::WindowLayout first;
    vn::read_window_layout_lines(bytes, first, area);
    const QByteArray once = vn::window_layout_file_text(first, first.dm_list, first.thread);
    vn::WindowLayout second;
    vn::read_window_layout_lines(once, second, area);
    if (vn::window_layout_file_text(second, second.dm_list, second.thread) != once)
        vn::fuzz::invariant_broken();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    unsigned selector = 0;
    std::string_view rest;
    if (!vn::fuzz::split_selector(data, size, selector, rest))
        return 0;
    const QByteArray bytes(rest.data(), static_cast<qsizetype>(rest.size()));
    switch (selector % 8) {
        case 0:
            settings_round_trip(bytes);
            break;
        case 1: {
            vn::UiSettings s;
            vn::read_font_file_text(bytes, s);
            if (s.font_px < vn::kMinFontPx || s.font_px > vn::kMaxFontPx)
                vn::fuzz::invariant_broken();
            break;
        }
        case 2: {
            const int indexer = vn::indexer_from_choice_text(bytes, 7);
            if (indexer != 7 && (indexer < 0 || indexer > 2))
                vn::fuzz::invariant_broken();
            break;
        }
        case 3:
            list_settles(bytes, vn::read_threads_file_text, vn::threads_file_text);
            break;
        case 4:
            list_round_trip(bytes, vn::read_dms_file_text, vn::dms_file_text);
            break;
        case 5:
            hidden_round_trip(bytes);
            break;
        case 6:
            list_settles(
                bytes, [](const QByteArray& b) { return vn::read_channel_names_text(b, true); },
                vn::channel_names_file_text);
            break;
        default:
            layout_round_trip(bytes);
            break;
    }
    return 0;
}
