// The spend log: every "[VN-SPEND]" payment the node reports, kept in memory
// and in userinfo/vn_spend.txt ("time amount" lines), its two totals, and the
// spending chart page (bars or a line over time buckets).
#pragma once

#include <QRgb>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vn {

struct VnHtmlView;

struct SpendRecord {
    std::int64_t time = 0;    // Unix seconds when the GUI received the tag
    std::int64_t amount = 0;  // satoshis
};

inline constexpr std::size_t kMaxSpendRecords = 20000;

// The log in memory, oldest first (UI thread only).
std::vector<SpendRecord>& spend_log();

// The records of a spend log file's text, in file order: lines read in
// pieces of 127 characters, each piece holding two positive decimals.
std::vector<SpendRecord> parse_spend_log(const std::string& text);

// Replaces the log with the file's records.
void load_spend_log();

// Adds a positive amount stamped now, keeps the newest 20000, rewrites the
// file and refreshes the views.
void append_spend_record(std::int64_t sats);

// "%.8f BSV" and the short axis form ("0.5", "12", "0.00000001").
QString format_bsv(std::int64_t sats);
QString format_bsv_short(std::int64_t sats);

// What the chart page is drawn from.
struct SpendChartInput {
    std::vector<SpendRecord> records;
    std::int64_t now = 0;
    int range = 1;  // 0 24 h, 1 7 days, 2 3 months, 3 1 year, 4 all
    int style = 0;  // 1 line, else bars
    QRgb background = 0, text = 0, muted = 0, border = 0, frame = 0, accent = 0;
    QString note;            // the caption
    bool local_time = true;  // labels in local time (false: UTC)
};

// The whole chart page for a plot height (capped at 720).
QString render_spend_chart_html(const SpendChartInput& input, int height);

// The totals (this run, all time) and both chart pages again.
void refresh_spend_views();

// Shows a view's stored page again (set by the web engine layer).
std::function<void(VnHtmlView&)>& show_view_page_hook();

// The two totals as the spending window shows them: this run's, all time.
QString spend_session_total_text();
QString spend_all_time_total_text();

}  // namespace vn
