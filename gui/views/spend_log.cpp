// The spend log file, the spend tag, the totals and the chart page.
#include "gui/views/spend_log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>

#include "gui/dialogs/list_window_hooks.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/gui_clock.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/html_view.h"
#include "gui/views/look.h"
#include "gui/views/view_services.h"
#include "gui/webview/page_protocol.h"
#include "gui/webview/theme_tables.h"
#include "node/core/data_dir.h"
#include "node/core/file_replace.h"

namespace vn {
namespace {

// Records payments, totals them and draws them as an HTML chart. A tagged node line goes through
// handle_spend_line() to append_spend_record(), which extends the list in memory, rewrites the
// file from it and refreshes the totals and both chart views. For a chart, the settings, colours
// and records are gathered into one input, sorted into time buckets and written out as bars or an
// SVG line. The list is a shared static without a lock. load_spend_log() has to run before the
// first append, since an append replaces the file with whatever the list holds.
constexpr std::int64_t kSatsPerBsv = 100000000;
constexpr std::size_t kSpendPieceChars = 127;

std::string spend_file_path() {
    return userinfo_dir() + "/vn_spend.txt";
}

// Two positive decimals at the start of a piece, separated by white space.
bool parse_spend_piece(const std::string& piece, SpendRecord& out) {
    long long time = 0;
    long long amount = 0;
    // sscanf skips leading white space and ignores whatever follows the second number, so
    // "1700000000 2500 x" is accepted, while a piece with a single number is not.
    if (std::sscanf(piece.c_str(), "%lld %lld", &time, &amount) != 2)
        return false;
    if (time <= 0 || amount <= 0)
        return false;
    out = {time, amount};
    return true;
}

// Expects text with a decimal point: "0.5000" becomes "0.5" and "12.00" becomes "12", but a bare
// "100" would shrink to "1".
QString trim_zeros(QString text) {
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// Amounts come from a file anyone with the folder can edit: sums stop at the
// largest value instead of wrapping.
std::int64_t add_capped(std::int64_t total, std::int64_t amount) {
    std::int64_t out = 0;
    return __builtin_add_overflow(total, amount, &out) ? std::numeric_limits<std::int64_t>::max()
                                                       : out;
}

// part * scale / whole without an overflowing product (whole > 0).
std::int64_t scaled(std::int64_t part, std::int64_t scale, std::int64_t whole) {
    // The product is formed in 128 bits and the division drops the fraction, so scaled(2, 100, 3)
    // gives 66.
    return static_cast<std::int64_t>(static_cast<__int128>(part) * scale / whole);
}

// One chart's time axis: bucket i starts at start + i * width. Both width and max are at least 1
// because they are used as divisors.
struct Buckets {
    std::int64_t start = 0;
    std::int64_t width = 1;
    std::vector<std::int64_t> sums;
    std::int64_t max = 1;
};

Buckets fill_buckets(const SpendChartInput& in) {
    // Seconds covered and number of bars for ranges 0 to 3; the first entry gives 24 bars of 3600
    // seconds each.
    static const struct {
        std::int64_t span;
        int count;
    } kRanges[] = {{86400, 24}, {604800, 7}, {7776000, 13}, {31536000, 12}};
    std::int64_t span = 0;
    int count = 12;
    if (in.range >= 0 && in.range <= 3) {
        span = kRanges[in.range].span;
        count = kRanges[in.range].count;
    } else if (in.range == 4) {
        // The search starts one week back, so the "all" range covers at least seven days even when
        // the log is empty or young. An oldest record 100 days back gives a span of 8640000
        // seconds, hence 12 buckets of 720000 seconds.
        std::int64_t earliest = in.now - 604800;
        for (const SpendRecord& r : in.records) {
            if (r.time > 0 && r.time < earliest)
                earliest = r.time;
        }
        span = std::max<std::int64_t>(in.now - earliest, 86400);
        count = span <= 172800 ? 24 : span <= 1209600 ? 7 : span <= 10368000 ? 12 : 16;
    }
    Buckets b;
    b.start = in.now - span;
    b.width = std::max<std::int64_t>(span / count, 1);
    b.sums.assign(static_cast<std::size_t>(count), 0);
    for (const SpendRecord& r : in.records) {
        if (r.time < b.start || r.time > in.now)
            continue;
        // The clamp catches the end of the axis. A record stamped exactly now in the 24-hour range
        // gives 86400 / 3600 = 24 and goes into bucket 23. Where the span does not divide evenly,
        // as with 7776000 / 13, the few seconds left over also land in the last bucket.
        const std::int64_t i = std::clamp<std::int64_t>((r.time - b.start) / b.width, 0, count - 1);
        std::int64_t& sum = b.sums[static_cast<std::size_t>(i)];
        sum = add_capped(sum, r.amount);
    }
    // Because max starts at 1, a chart without payments still has a valid divisor.
    for (std::int64_t s : b.sums)
        b.max = std::max(b.max, s);
    return b;
}

QString bucket_label(const SpendChartInput& in, const Buckets& b, int i) {
    // The label is taken from the middle of the bucket, not its start, so it names the hour, day
    // or month that the bar mostly stands for.
    const std::time_t t = static_cast<std::time_t>(b.start + i * b.width + b.width / 2);
    std::tm tm{};
    if (in.local_time)
        localtime_r(&t, &tm);
    else
        gmtime_r(&t, &tm);
    if (in.range == 0 || (in.range == 4 && b.width < 7200))
        return QStringLiteral("%1").arg(tm.tm_hour, 2, 10, QLatin1Char('0'));
    // Buckets of 20 days or more are labelled month/year, such as "3/25" for March 2025; narrower
    // ones get day/month, such as "14/3". With the 16 buckets of a long "all" range the change
    // comes at a span of 320 days.
    if (in.range == 3 || b.width >= 1728000)
        return QStringLiteral("%1/%2").arg(tm.tm_mon + 1).arg((tm.tm_year + 1900) % 100);
    return QStringLiteral("%1/%2").arg(tm.tm_mday).arg(tm.tm_mon + 1);
}

// The plot height h is written into both the bar and the line container. The page builder gives
// the y axis the same h, which keeps the amounts level with the plot.
QString chart_style(const SpendChartInput& in, const QString& h) {
    const QString muted = colour_hex(in.muted);
    return QStringLiteral("html,body{margin:0;background:") + colour_hex(in.background) +
           QStringLiteral(";color:") + colour_hex(in.text) +
           QStringLiteral(
               ";font:11px/1.3 Segoe UI,sans-serif;}.box{padding:8px 8px 4px;}.unit{color:") +
           muted +
           QStringLiteral(
               ";font-size:8px;letter-spacing:.04em;margin:0 0 4px 0;}"
               ".frame{display:flex;align-items:flex-start;gap:6px;border:1px solid ") +
           colour_hex(in.border) +
           QStringLiteral(";border-radius:8px;padding:8px 8px 6px 4px;background:") +
           colour_hex(in.frame) +
           QStringLiteral(
               ";}.yaxis{width:64px;flex-shrink:0;display:flex;flex-direction:column;"
               "justify-content:space-between;align-items:flex-end;padding-right:2px;"
               "box-sizing:border-box;}.yaxis span{color:") +
           muted +
           QStringLiteral(
               ";font-size:9px;line-height:1;font-variant-numeric:tabular-nums;}"
               ".plotbody{flex:1;min-width:0;}.chart{display:flex;align-items:flex-end;"
               "gap:3px;height:") +
           h +
           QStringLiteral(
               "px;}.col{flex:1;min-width:0;height:100%;display:flex;flex-direction:"
               "column;align-items:center;justify-content:flex-end;}.bar{width:100%;"
               "max-width:18px;background:") +
           colour_hex(in.accent) + QStringLiteral(";border-radius:3px 3px 0 0;}.linewrap{height:") +
           h +
           QStringLiteral(
               "px;}.linewrap svg{width:100%;height:100%;display:block;}"
               ".xlabs{display:flex;margin-top:4px;}.xlabs span{flex:1;min-width:0;"
               "text-align:center;color:") +
           muted +
           QStringLiteral(";font-size:9px;overflow:hidden;white-space:nowrap;}.cap{color:") +
           muted + QStringLiteral(";font-size:10px;margin-top:6px;}");
}

QString bars_html(const Buckets& b) {
    QString html = QStringLiteral("<div class='chart'>");
    for (std::int64_t sum : b.sums) {
        // Heights are percentages of the largest bucket. An empty bucket keeps a 2% stub and a
        // paid one gets at least 4%, so the two can be told apart: with a maximum of 1000, a sum
        // of 10 scales to 1 and is raised to 4, while 250 gives 25.
        const std::int64_t p = sum <= 0 ? 2 : std::max<std::int64_t>(4, scaled(sum, 100, b.max));
        html += QStringLiteral("<div class='col'><div class='bar' style='height:%1%;'></div></div>")
                    .arg(p);
    }
    return html + QStringLiteral("</div>");
}

QString line_html(const Buckets& b, const QString& accent) {
    const int n = static_cast<int>(b.sums.size());
    QString line, area, dots;
    for (int i = 0; i < n; ++i) {
        // The drawing area is 1000 by 200 units. Seven buckets sit at x = 0, 166, 333, 500, 666,
        // 833 and 1000; a single one would sit in the middle. A sum of zero lies at y = 190 and
        // the maximum at y = 10, since y grows downwards, which leaves room for the stroke and the
        // dots.
        const std::int64_t x = n > 1 ? std::int64_t{i} * 1000 / (n - 1) : 500;
        const std::int64_t y = 190 - scaled(b.sums[static_cast<std::size_t>(i)], 180, b.max);
        line += QStringLiteral("%1,%2 ").arg(x).arg(y);
        // The filled area needs a closed outline: it begins on the bottom edge under the first
        // point and, after the loop, returns to the bottom edge under the last one.
        area += i == 0 ? QStringLiteral("%1,200 %1,%2 ").arg(x).arg(y)
                       : QStringLiteral("%1,%2 ").arg(x).arg(y);
        dots += QStringLiteral("<circle cx='%1' cy='%2' r='5' fill='").arg(x).arg(y) + accent +
                QStringLiteral("'/>");
    }
    area += QStringLiteral("%1,200").arg(n < 2 ? 500 : 1000);
    return QStringLiteral(
               "<div class='linewrap'><svg viewBox='0 0 1000 200' "
               "preserveAspectRatio='none'><polygon fill='") +
           accent + QStringLiteral("' fill-opacity='0.28' points='") + area +
           QStringLiteral("'/><polyline fill='none' stroke='") + accent +
           QStringLiteral(
               "' stroke-width='3' stroke-linejoin='round' stroke-linecap='round' "
               "points='") +
           line + QStringLiteral("'/>") + dots + QStringLiteral("</svg></div>");
}

SpendChartInput current_chart_input() {
    const ThemePalette& p = theme_palette();
    const UiSettings& s = ui_settings();
    const ToolWindowColours tool = tool_window_table(s.theme, s.dark);
    SpendChartInput in;
    // The records are copied, so the chart works on a snapshot and not on the live list.
    in.records = spend_log();
    in.now = unix_now();
    in.range = s.spend_range;
    in.style = s.spend_style;
    in.background = tool.window_bg;
    in.text = p[kTextColour];
    in.muted = p[kSystemColour];
    in.border = p[kSideBarBorder];
    in.frame = tool.list_bg;
    in.accent = p[kAccentColour];
    in.note = ui_text("spend_note");
    return in;
}

void refresh_chart_view(VnHtmlView& view, int height, const QString& page) {
    if (view.host == nullptr)
        return;
    // The stored page is renewed even while there is no web view to show it, so the view's html
    // stays current. With a web view and a hook, ready is cleared before the page is handed over.
    view.html = render_spend_chart_html(current_chart_input(), height);
    view.page = page;
    if (view.web_view != nullptr && show_view_page_hook()) {
        view.ready = false;
        show_view_page_hook()(view);
    }
}

std::int64_t sum_since(std::int64_t since) {
    std::int64_t total = 0;
    for (const SpendRecord& r : spend_log()) {
        if (r.time >= since)
            total = add_capped(total, r.amount);
    }
    return total;
}

}  // namespace

std::vector<SpendRecord>& spend_log() {
    static std::vector<SpendRecord> log;
    return log;
}

std::vector<SpendRecord> parse_spend_log(const std::string& text) {
    std::vector<SpendRecord> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // The line end includes the newline, which makes pos advance on empty lines too. A line of
        // 300 characters is cut into pieces of 127, 127 and 46, and each is parsed on its own.
        const std::size_t line_end = end == std::string::npos ? text.size() : end + 1;
        // fgets with a 128-byte buffer: pieces of at most 127 characters.
        for (std::size_t at = pos; at < line_end; at += kSpendPieceChars) {
            SpendRecord r;
            if (parse_spend_piece(text.substr(at, std::min(kSpendPieceChars, line_end - at)), r))
                out.push_back(r);
        }
        pos = line_end;
    }
    return out;
}

void load_spend_log() {
    // Cleared before the file is opened, so a missing or unreadable file leaves an empty log and
    // not the previous records.
    spend_log().clear();
    std::ifstream in(spend_file_path(), std::ios::binary);
    if (!in)
        return;
    std::ostringstream text;
    text << in.rdbuf();
    spend_log() = parse_spend_log(text.str());
}

void append_spend_record(std::int64_t sats) {
    if (sats <= 0)
        return;
    std::vector<SpendRecord>& log = spend_log();
    log.push_back({unix_now(), sats});
    // The oldest records sit at the front and are the ones dropped when the limit is passed.
    if (log.size() > kMaxSpendRecords)
        log.erase(log.begin(), log.end() - static_cast<std::ptrdiff_t>(kMaxSpendRecords));
    std::string text;
    for (const SpendRecord& r : log)
        text += std::to_string(r.time) + ' ' + std::to_string(r.amount) + '\n';
    // The log may be the first userinfo file a fresh data folder gets.
    make_private_dirs(userinfo_dir());
    // A failed write is not reported. The record stays in memory, and the next append writes the
    // whole list again.
    std::string error;
    (void)replace_file_contents(spend_file_path(), text, error);
    refresh_spend_views();
}

bool handle_spend_line(const QString& line) {
    if (line.size() <= 9 || !line.startsWith(QLatin1String("[VN-SPEND]")))
        return false;
    // The tag is 10 characters long. The amount may follow a 0x1F separator and ends at the next
    // one, so the fields "2500" and "abc" after the tag yield 2500.
    QString field = line.mid(10);
    if (field.startsWith(QChar(0x1F)))
        field.remove(0, 1);
    const qsizetype cut = field.indexOf(QChar(0x1F));
    if (cut >= 0)
        field.truncate(cut);
    const std::string bytes = field.toStdString();
    // Text that is no number converts to 0, which the append ignores; the line still counts as
    // handled.
    append_spend_record(std::strtoll(bytes.c_str(), nullptr, 10));
    return true;
}

QString format_bsv(std::int64_t sats) {
    return QString::asprintf("%.8f BSV", static_cast<double>(sats) / kSatsPerBsv);
}

QString format_bsv_short(std::int64_t sats) {
    if (sats <= 0)
        return QStringLiteral("0");
    const double x = static_cast<double>(sats) / kSatsPerBsv;
    // Smaller amounts get more decimals: 1250000000 satoshis print as "12.50" and are trimmed to
    // "12.5", and a single satoshi prints as "0.00000001". Each format has a decimal point, as
    // trim_zeros() requires.
    const char* format = x >= 10       ? "%.2f"
                         : x >= 1      ? "%.3f"
                         : x >= 0.01   ? "%.4f"
                         : x >= 0.0001 ? "%.6f"
                                       : "%.8f";
    return trim_zeros(QString::asprintf(format, x));
}

QString render_spend_chart_html(const SpendChartInput& in, int height) {
    const QString h = QString::number(std::min(height, 720));
    const Buckets b = fill_buckets(in);
    QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'><style>") +
                   chart_style(in, h) +
                   QStringLiteral(
                       "</style></head><body><div class='box'><div class='unit'>BSV"
                       "</div><div class='frame'><div class='yaxis' style='height:") +
                   h + QStringLiteral("px'>");
    // Five axis amounts from the top down, in quarters of the largest bucket: a maximum of 1000
    // satoshis gives 1000, 750, 500, 250 and 0.
    for (int q = 4; q >= 0; --q)
        html += QStringLiteral("<span>") + format_bsv_short(scaled(b.max, q, 4)) +
                QStringLiteral("</span>");
    html += QStringLiteral("</div><div class='plotbody'>");
    html += in.style == 1 ? line_html(b, colour_hex(in.accent)) : bars_html(b);
    html += QStringLiteral("<div class='xlabs'>");
    for (int i = 0; i < static_cast<int>(b.sums.size()); ++i)
        html += QStringLiteral("<span>") + bucket_label(in, b, i) + QStringLiteral("</span>");
    return html + QStringLiteral("</div></div></div><div class='cap'>") + in.note +
           QStringLiteral("</div></div></body></html>");
}

QString spend_session_total_text() {
    // The log also holds payments from earlier runs, so this total counts only records stamped at
    // or after the start time.
    return format_bsv(sum_since(frame_state().start_time));
}

QString spend_all_time_total_text() {
    return format_bsv(sum_since(0));
}

std::function<void(VnHtmlView&)>& show_view_page_hook() {
    static std::function<void(VnHtmlView&)> hook;
    return hook;
}

void refresh_spend_views() {
    if (spend_view_hooks().show_spend_totals)
        spend_view_hooks().show_spend_totals(spend_session_total_text(),
                                             spend_all_time_total_text());
    refresh_chart_view(spend_chart_view(), 168, QStringLiteral("spend.html"));
    refresh_chart_view(spend_chart_large_view(), 380, QStringLiteral("spend-zoom.html"));
}

}  // namespace vn
