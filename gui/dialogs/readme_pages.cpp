// The read-me pages' documents.
#include "gui/dialogs/readme_pages.h"

#include "gui/dialogs/list_window_hooks.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/look.h"
#include "gui/webview/theme_apply.h"

namespace vn {
namespace {

// Turns the operator's texts, the fee table and the current theme's colours into complete HTML
// documents. readme_page() maps a page id to a title key, a file name and a builder, and runs the
// builder at once. A builder starts with page_head(), which embeds page_css(), then appends
// escaped text and closes the tags the head left open. Colours are read on each build, so a
// finished document keeps the theme it was built with until its builder runs again.
constexpr int kPaletteBar = 1;
// The kPalette values are positions in the palette from theme_palette() and must follow its order;
// a wrong position still compiles and merely picks another colour.
constexpr int kPaletteEdge = 3;
constexpr int kPaletteText = 4;
constexpr int kPaletteMuted = 5;
constexpr int kPaletteAccent = 6;

// Gives "#RRGGBB" and drops alpha. Each channel is padded to two hex digits: red 10, green 200,
// blue 255 becomes #0AC8FF. Without the padding, 10 would yield a single digit and the string
// would no longer be a six-digit colour.
QString css_colour(QRgb c) {
    return QStringLiteral("#%1%2%3")
        .arg(qRed(c), 2, 16, QLatin1Char('0'))
        .arg(qGreen(c), 2, 16, QLatin1Char('0'))
        .arg(qBlue(c), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// The result is meant for element text. toHtmlEscaped() leaves single quotes as they are, and the
// markup here puts its attributes in single quotes, so don't use it to fill an attribute.
QString html_escape(const char* text) {
    return QString::fromUtf8(text).toHtmlEscaped();
}

// Leaves body and the wrap div open; the caller must end with </div></body></html>. extra_css
// comes after the shared sheet, so its rules win over shared rules of equal specificity.
QString page_head(const QString& extra_css) {
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'><style>") + page_css() +
           extra_css + QStringLiteral("</style></head><body><div class='wrap'>");
}

// Common layout of the about, terms, privacy and legals pages: heading, notice, lead, one card per
// section, then the contact line. An empty section list simply gives a page without cards.
QString text_page(const OperatorPageText& page) {
    QString html = page_head({});
    html += QStringLiteral("<h1>") + html_escape(page.heading) + QStringLiteral("</h1>");
    html += QStringLiteral("<p class='copy'>") + html_escape(operator_notice_line()) +
            QStringLiteral("</p>");
    html += QStringLiteral("<p class='lead'>") + html_escape(page.lead) + QStringLiteral("</p>");
    for (const PageSection& s : page.sections) {
        html += QStringLiteral("<div class='sec'><h2>") + html_escape(s.heading) +
                QStringLiteral("</h2><p>") + html_escape(s.text) + QStringLiteral("</p></div>");
    }
    html += QStringLiteral("<p class='foot'>") + html_escape(operator_contact_line()) +
            QStringLiteral("</p></div></body></html>");
    return html;
}

// The amount is display text, not a number, which is why "no join fee" or a range fits too. No
// charge is calculated from it in this file.
struct FeeRow {
    const char* label;
    const char* amount;
};
// Either list may be empty: the closing "Notes" section has no rows, and fee_list_html() then
// writes just its heading and notes.
struct FeeSection {
    const char* heading;
    QList<FeeRow> rows;
    QList<const char*> notes;
};

// Holds the fee table in display order, built once on first use. The amounts are typed in, so a
// changed charge must be edited in the rows and also in the notes that quote it. "Ban a handle"
// shows 0.00001000 + 0.00001000 because, as the note under it says, a ban also posts a channel
// leave.
const QList<FeeSection>& fee_sections() {
    static const QList<FeeSection> sections = {
        {"Messages",
         {{"Channel message", "0.00001000 BSV"},
          {"Thread reply", "0.00001000 BSV"},
          {"Message reaction", "0.00000300 BSV"},
          {"Direct message", "0.00001000 BSV"},
          {"Report (to architect)", "0.00001000 BSV"}},
         {"Auto-pay must be on to send any of these."}},
        {"Profile save",
         {{"Save profile", "0.00001000 BSV"}},
         {"Stores your name, channel, and related settings on-chain. A save also runs "
          "automatically after you join a channel."}},
        {"Channel administration",
         {{"Claim channel admin", "1.00000000 BSV"},
          {"Set or update join fee", "0.00001000 BSV"},
          {"Ban a handle", "0.00001000 + 0.00001000 BSV"},
          {"Unban a handle", "0.00001000 BSV"},
          {"Lock / change lock", "0.00001000 BSV"},
          {"Remove lock", "0.00001000 BSV"}},
         {"Setting a join fee records that fee on-chain.",
          "A ban also posts a channel leave naming the banned handle so they drop from Users "
          "present. Unban does not post a leave."}},
        {"Joining a channel",
         {{"Open channel (no admin)", "no join fee"},
          {"Administered channel", "0.00001000 to 1.00000000 BSV"},
          {"Save profile (after joining)", "0.00001000 BSV"}},
         {"Join fees are set by the channel admin and paid to that admin. If you leave, you must "
          "pay again to rejoin.",
          "After a successful join, a save-profile fee of 0.00001000 BSV is charged in addition "
          "to any join fee."}},
        {"Channel lookup",
         {{"Channel join (present)", "0.00001000 BSV"},
          {"Channel leave (absent)", "0.00001000 BSV"}},
         {"Posted only when Channel lookup is on, auto-pay is on, and the wallet is treled. "
          "Switching named channels pays leave then join. Rejoining the same channel does not "
          "post again. App launch does not post.",
          "An admin ban also posts a leave for the banned handle even if Channel lookup is off "
          "(see Channel administration)."}},
        {"Notes", {}, {"The sidebar Trel balance updates after each successful paid action."}},
    };
    return sections;
}

}  // namespace

// Shared style sheet for the text pages and the fee list. It mixes two sources: the theme palette
// for text, accent, muted, bar and edge colours, and the tool window colours for the page and list
// backgrounds. The class names are used literally by text_page() and fee_list_html(), so a rename
// has to be made in both places.
QString page_css() {
    const ThemePalette& p = theme_palette();
    const ToolWindowColours& tw = tool_window_colours();
    const QString b = css_colour(tw.window_bg);
    const QString t = css_colour(p[kPaletteText]);
    const QString a = css_colour(p[kPaletteAccent]);
    const QString m = css_colour(p[kPaletteMuted]);
    const QString p1 = css_colour(p[kPaletteBar]);
    const QString f = css_colour(tw.list_bg);
    const QString e = css_colour(p[kPaletteEdge]);
    QString css;
    css += QStringLiteral("html,body{margin:0;background:") + b + QStringLiteral(";color:") + t +
           QStringLiteral(";font:12px/1.5 Segoe UI,sans-serif;}");
    css += QStringLiteral(".wrap{padding:16px 18px 10px;}");
    css += QStringLiteral("h1{margin:0 0 4px;font:600 17px Segoe UI,sans-serif;color:") + a +
           QStringLiteral(";letter-spacing:.03em;}");
    css += QStringLiteral(".copy{color:") + m + QStringLiteral(";font-size:11px;margin:0 0 12px;}");
    css += QStringLiteral(".lead{margin:0 0 14px;line-height:1.55;}");
    // Section card: its background runs from the palette's bar colour at the top to the list
    // background at the bottom.
    css += QStringLiteral(".sec{background:linear-gradient(180deg,") + p1 + QLatin1Char(',') + f +
           QStringLiteral(");border:1px solid ") + e +
           QStringLiteral(
               ";border-radius:10px;box-shadow:0 8px 18px rgba(0,0,0,.42),inset 0 1px 0 "
               "rgba(255,255,255,.07);") +
           QStringLiteral("padding:12px 14px 12px;margin:0 0 10px;}");
    css += QStringLiteral(".sec h2{margin:0 0 7px;font:600 12px Segoe UI,sans-serif;color:") + a +
           QStringLiteral(";letter-spacing:.04em;}");
    css += QStringLiteral(".sec p{margin:0;line-height:1.55;}");
    css += QStringLiteral(
               ".row{display:flex;justify-content:space-between;gap:12px;align-items:center;") +
           QStringLiteral(
               "background:rgba(0,0,0,.28);border-radius:7px;padding:7px 10px;margin:0 0 5px;}");
    // The amount is the second span of a fee row, so last-child picks it out without a class of
    // its own. nowrap keeps an amount such as "0.00001000 to 1.00000000 BSV" on one line.
    css += QStringLiteral(".row span:last-child{color:") + a +
           QStringLiteral(";font-weight:600;white-space:nowrap;}");
    css +=
        QStringLiteral(".note{color:") + m + QStringLiteral(";font-size:11px;margin:6px 2px 2px;}");
    css += QStringLiteral(".foot{color:") + m +
           QStringLiteral(";font-size:11px;margin:8px 2px 4px;line-height:1.5;}");
    return css;
}

// Builds the fee page by hand instead of through text_page(), because its cards hold label and
// amount rows plus notes, and its opening paragraph has an extra line about currency and refunds.
QString fee_list_html() {
    // Same selector as the shared ".sec h2" rule but later in the sheet, so .08em replaces .04em
    // here and the headings turn to capitals on this page only.
    QString html =
        page_head(QStringLiteral(".sec h2{text-transform:uppercase;letter-spacing:.08em;}"));
    html +=
        QStringLiteral("<h1>VelkoNode fee list</h1><p class='copy'>") +
        html_escape(operator_notice_line()) + QStringLiteral("<br>") +
        QStringLiteral(
            "Amounts are in Bitcoin SV (BSV). Trel and the BSV network may add "
            "their own charges. ") +
        QStringLiteral("Fees are generally non-refundable once a transaction is confirmed.</p>");
    for (const FeeSection& s : fee_sections()) {
        html += QStringLiteral("<div class='sec'><h2>") + html_escape(s.heading) +
                QStringLiteral("</h2>");
        for (const FeeRow& r : s.rows) {
            html += QStringLiteral("<div class='row'><span>") + html_escape(r.label) +
                    QStringLiteral("</span><span>") + html_escape(r.amount) +
                    QStringLiteral("</span></div>");
        }
        for (const char* note : s.notes)
            html +=
                QStringLiteral("<div class='note'>") + html_escape(note) + QStringLiteral("</div>");
        html += QStringLiteral("</div>");
    }
    html += QStringLiteral("</div></body></html>");
    return html;
}

// The page builders take no arguments so that they all fit the QString (*)() pointer readme_page()
// passes along.
QString about_page_html() {
    return text_page(about_page_text());
}

QString terms_page_html() {
    return text_page(terms_page_text());
}

QString privacy_page_html() {
    return text_page(privacy_page_text());
}

QString legals_page_html() {
    return text_page(legals_page_text());
}

// Maps a page id to everything the viewer needs. An id outside the five cases gives a
// default-constructed LegalPageSpec, so a caller must be ready for a spec with no page in it.
LegalPageSpec readme_page(int id) {
    // The title is kept by its key too: a language change retitles the viewer.
    const auto page = [](const char* title_key, const char* name, QString (*build)()) {
        // build() runs right here, so title and document reflect the language and theme of this
        // moment. The key and the function pointer travel with them, which allows both to be made
        // again later.
        return LegalPageSpec{ui_text(title_key), QString::fromLatin1(name), build(), title_key,
                             build};
    };
    switch (id) {
        case 242:
            return page("about_title", "about.html", about_page_html);
        case 225:
            return page("fee_list_title", "fees.html", fee_list_html);
        case 223:
            return page("terms_title", "terms.html", terms_page_html);
        case 224:
            return page("privacy_title", "privacy.html", privacy_page_html);
        case 243:
            return page("legals_title", "legals.html", legals_page_html);
        default:
            return {};
    }
}

}  // namespace vn
