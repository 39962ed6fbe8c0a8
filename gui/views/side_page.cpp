// The side page document and its state op.
#include "gui/views/side_page.h"

#include "gui/shell/gui_channel_state.h"
#include "gui/shell/list_files.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/html_view.h"
#include "gui/views/look.h"
#include "gui/views/sound_effects.h"
#include "gui/views/update_check.h"
#include "gui/views/view_services.h"
#include "gui/webview/page_origin.h"
#include "gui/webview/page_protocol.h"

namespace vn {
namespace {

struct SideColours {
    QString bg, edge, accent, icon, text, muted, nav, bal, glow, hot;
};

SideColours side_colours() {
    const ThemePalette& p = theme_palette();
    const UiSettings& s = ui_settings();
    SideColours c;
    c.bg = colour_hex(p[kCaptionBackground]);
    c.edge = QStringLiteral("#36383A");
    c.accent = colour_hex(p[kAccentColour]);
    c.icon = s.dark ? QStringLiteral("#D6A840") : QStringLiteral("#E8BC50");
    c.text = colour_hex(p[kSidePanelColour]);
    c.muted = colour_hex(p[kSystemColour]);
    c.nav = s.dark ? QStringLiteral("#ECF0EC") : QStringLiteral("#F0F8EC");
    c.bal = QStringLiteral("#50FFDC");
    const char* tint = s.theme == 1 ? "90,24,48" : (s.theme == 2 ? "90,64,20" : nullptr);
    c.glow = tint ? QStringLiteral("rgba(%1,.16)").arg(QLatin1String(tint))
                  : QStringLiteral("rgba(28,70,42,.16)");
    c.hot = tint ? QStringLiteral("rgba(%1,.18)").arg(QLatin1String(tint))
                 : QStringLiteral("rgba(40,80,52,.18)");
    return c;
}

struct NavButton {
    int id;
    const char* key;
    const char* element;
    const char* icon;
};

// Icons: stroked line drawings in a 24 x 24 box.
const NavButton kTopButtons[] = {
    {246, "spend", nullptr, "<circle cx='12' cy='13' r='7'/><path d='M12 13V9M10 3h4M12 3v3'/>"},
    {202, "profile", nullptr,
     "<circle cx='12' cy='8' r='4'/><path d='M4 21c1-5 5-7 8-7s7 2 8 7'/>"},
    {477, "channels", nullptr, "<path d='M9 4L7 20M17 4l-2 16M4 9h16M3 15h16'/>"},
    {204, "contacts", nullptr,
     "<circle cx='9' cy='8' r='3.5'/><circle cx='17' cy='9' r='2.8'/>"
     "<path d='M2 20c1-4 4-6 7-6s6 2 7 6M16 14c3 0 5 2 6 5'/>"},
    {219, "dm", "dmbtn", "<path d='M3 11l18-8-6 18-3-7z M12 14l9-11'/>"},
    {218, "threads", "threads",
     "<rect x='6' y='3' width='14' height='12' rx='2'/><path d='M4 7v12h14'/>"},
};
const NavButton kBottomButtons[] = {
    {213, "admin", nullptr, "<path d='M12 3l8 3v6c0 5-4 8-8 9-4-1-8-4-8-9V6z'/>"},
    {220, "readme", nullptr, "<path d='M6 3h9l4 4v14H6z M9 10h7M9 14h7M9 18h5'/>"},
    {207, "exit", nullptr, "<path d='M14 3H5v18h9M10 12h11M17 8l4 4-4 4'/>"},
};

QString nav_button(const NavButton& b) {
    QString html = QStringLiteral("<button class='nav' data-id='%1' data-key='%2'")
                       .arg(b.id)
                       .arg(QLatin1String(b.key));
    if (b.element != nullptr)
        html += QStringLiteral(" id='%1'").arg(QLatin1String(b.element));
    return html + QStringLiteral("><svg viewBox='0 0 24 24'>") + QLatin1String(b.icon) +
           QStringLiteral("</svg><span></span></button>");
}

// The Windows faces the page names are not installed here: each one is the
// installed face of the same kind that the native controls use (the sans for
// "Segoe UI", the condensed sans for "Bahnschrift"). Left to the engine's
// default, they come out as a wide serif in which the balance line no
// longer fits its column. The balance line also stays on one line, as the
// channel line does: a wrapped balance would make the header taller and move
// every button below it away from where the native side bar has it.
constexpr char kInstalledFaces[] =
    "@font-face{font-family:'Segoe UI';font-weight:100 500;"
    "src:local('DejaVu Sans'),local('DejaVuSans');}"
    "@font-face{font-family:'Segoe UI';font-weight:600 900;"
    "src:local('DejaVu Sans Bold'),local('DejaVuSans-Bold');}"
    "@font-face{font-family:Bahnschrift;font-weight:100 500;"
    "src:local('DejaVu Sans Condensed'),local('DejaVuSansCondensed');}"
    "@font-face{font-family:Bahnschrift;font-weight:600 900;"
    "src:local('DejaVu Sans Condensed Bold'),local('DejaVuSansCondensed-Bold');}";

QString side_style(const QString& variables) {
    const QString arrow = QStringLiteral("url('") + page_url(QStringLiteral("vn_arrow.cur")) +
                          QStringLiteral("'),default");
    const QString hand = QStringLiteral("url('") + page_url(QStringLiteral("vn_hand.cur")) +
                         QStringLiteral("'),pointer");
    return QLatin1String(kInstalledFaces) + QStringLiteral(":root{") + variables +
           QStringLiteral("}") +
           QStringLiteral(
               "html,body{margin:0;height:100%;background:var(--bg);color:var(--text);"
               "font-family:'Segoe UI',sans-serif;overflow:hidden;user-select:none;cursor:") +
           arrow +
           QStringLiteral(
               ";}body{position:relative;display:flex;flex-direction:column;box-sizing:border-box;"
               "padding:8px 8px 10px;border:1px solid var(--edge);box-shadow:inset 0 0 28px "
               "var(--glow);}"
               ".stars{position:absolute;inset:0;pointer-events:none;overflow:hidden;z-index:0;}"
               ".stars "
               "i{position:absolute;border-radius:50%;pointer-events:none;background:#fff;margin:0;"
               "padding:0;}"
               "header{position:relative;z-index:1;display:flex;gap:8px;align-items:flex-start;min-"
               "height:108px;}"
               ".meta{flex:1;min-width:0;padding-top:2px;}.tools{display:flex;gap:6px;flex-shrink:"
               "0;}"
               ".hdr{font:600 11px/1.2 'Segoe "
               "UI';letter-spacing:.08em;color:var(--muted);text-transform:uppercase;}"
               "#balHdr{color:var(--text);opacity:.72;}"
               ".ch{font:700 22px/1.15 Bahnschrift,'Segoe UI';color:var(--accent);margin:6px 0 "
               "12px;"
               "white-space:nowrap;overflow:hidden;text-overflow:ellipsis;}"
               ".ch.pulse{animation:chpulse .55s ease-in-out infinite;}@keyframes "
               "chpulse{50%{color:#ff7830}}"
               ".bal{font:700 17px/1.2 Bahnschrift,'Segoe UI';color:var(--bal);margin-top:4px;"
               "white-space:nowrap;overflow:hidden;text-overflow:ellipsis;}"
               "button{font:inherit;color:inherit;background:transparent;border:0;padding:0;"
               "cursor:") +
           hand +
           QStringLiteral(
               ";}.icon{width:32px;height:32px;border-radius:8px;display:grid;place-items:center;"
               "border:1px solid var(--edge);background:rgba(0,0,0,.18);}"
               ".icon:hover{border-color:var(--accent);background:var(--hot);}"
               ".icon svg{width:18px;height:18px;stroke:var(--icon);fill:none;stroke-width:1.55;"
               "stroke-linecap:round;stroke-linejoin:round;}"
               ".icon.cog svg{width:20px;height:20px;fill:#c8ced4;stroke:#6e747c;stroke-width:.75;}"
               ".icon.cog:hover svg{fill:#e4e8ec;stroke:#9aa1a8;}"
               "body.dark .moon,body.light .sun{display:none;}"
               ".navs{position:relative;z-index:1;flex:1;display:flex;flex-direction:column;min-"
               "height:0;margin-top:6px;}"
               ".nav-top{display:flex;flex-direction:column;gap:10px;}"
               ".nav-bot{margin-top:auto;display:flex;flex-direction:column;gap:10px;padding-top:"
               "10px;}"
               ".nav{display:flex;align-items:center;gap:14px;width:100%;box-sizing:border-box;"
               "min-height:46px;padding:12px 8px;border-radius:0;color:var(--nav);"
               "border:0;border-top:1px solid var(--edge);border-bottom:1px solid var(--edge);"
               "font:600 13px/1.2 'Segoe "
               "UI';letter-spacing:.06em;text-align:left;background:transparent;}"
               ".nav:hover{background:var(--hot);}"
               ".nav "
               "svg{width:20px;height:20px;flex-shrink:0;stroke:var(--icon);fill:none;stroke-width:"
               "1.55;"
               "stroke-linecap:round;stroke-linejoin:round;}"
               ".nav span{white-space:nowrap;overflow:hidden;text-overflow:ellipsis;}"
               ".nav.alert-t{background:#401c08;border-color:#ffba54;color:#ffd080;}"
               ".nav.alert-m{background:#083034;border-color:#50ffdc;}"
               "body.t1 .stars i:nth-child(3n){background:#ffd4dc;}body.t1 .stars "
               "i:nth-child(5n){background:#ffe4c4;}"
               "body.t2 .stars i:nth-child(3n){background:#ffe08a;}body.t2 .stars "
               "i:nth-child(5n){background:#ffd070;}"
               "#ver{position:relative;z-index:1;margin-top:8px;width:100%;text-align:center;"
               "font:600 12px/1.2 'Segoe UI';color:var(--muted);letter-spacing:.04em;padding:6px "
               "0;}"
               "#ver.warn{color:#ff5c48;}#ver:hover{color:var(--accent);}");
}

// The star field steps every 640 ms, on a timer of its own.
// Every step is a whole frame of the engine (the page, its compositor, the
// window's copy of it, about eighty thread wake-ups across the renderer and
// this process, all in software) and costs about the same whatever moved,
// so the step rate is what the idle window's CPU follows: at 320 ms the
// stars alone took 3.3 % of a core and the idle window went past its 5 %
// budget; on a host running slower than usual the idle window measured
// 4.8-5.7 % at 480 ms, 3.8-4.9 % at 640 ms, and about 2.2 % with the field
// standing still. The 14-44 px/s fall and the twinkle still read as motion.
// A step's elapsed time may reach twice the period, so the stars keep their
// speed, while a page that was hidden resumes without a leap.
// Each step runs inside an animation frame, so the field stands still while
// the window is hidden or minimised and the page asks for no frames at all.
// A star's place (its percentages of the field) is written as a
// translation, so a step lays nothing out again. The stars stay in the
// page's own layer: with the engine compositing in software, layers of their
// own cost more than the few pixels they cover.
const char kSideScript[] = R"JS(
function post(o){if(window.chrome&&chrome.webview)chrome.webview.postMessage(o);}
document.querySelectorAll('[data-id]').forEach(function(b){b.addEventListener('click',function(e){e.preventDefault();post({type:'side',id:Number(b.getAttribute('data-id'))});});});
function txt(id,v){var e=document.getElementById(id);if(e)e.textContent=v||'';}
function onOp(d){if(typeof d==='string'){try{d=JSON.parse(d);}catch(x){return;}}
if(!d||d.op!=='side')return;var r=document.documentElement.style;
['bg','edge','accent','icon','text','muted','nav','balCol','hot','glow'].forEach(function(k){if(d[k])r.setProperty(k==='balCol'?'--bal':'--'+k,d[k]);});
document.body.className='t'+(d.theme||0)+' '+(d.dark?'dark':'light');
txt('chHdr',d.chHdr);txt('ch',d.ch);txt('balHdr',d.balHdr);txt('bal',d.bal);
document.getElementById('ch').classList.toggle('pulse',!!d.mention);
document.querySelectorAll('[data-key]').forEach(function(b){var v=d[b.getAttribute('data-key')];if(v){var s=b.querySelector('span');if(s)s.textContent=v;}});
document.getElementById('threads').classList.toggle('alert-t',!!d.threadsAlert);
document.getElementById('dmbtn').classList.toggle('alert-m',!!d.msgAlert);
txt('ver',d.ver);document.getElementById('ver').classList.toggle('warn',!!d.verWarn);}
if(window.chrome&&chrome.webview)chrome.webview.addEventListener('message',function(e){onOp(e.data);});
var field=document.querySelector('.stars'),stars=[],cols=['#fff','#fff','#ffe9b0','#c8e4ff','#fff'];
for(var i=0;i<90;i++){var el=document.createElement('i'),sz=1+Math.random()*1.6;el.style.width=el.style.height=sz+'px';el.style.background=cols[i%5];
el.style.left=el.style.top='0';field.appendChild(el);
stars.push({el:el,x:Math.random()*100,y:Math.random()*100,vy:1.6+Math.random()*3.4,vx:(Math.random()-.5)*.35,ph:Math.random()*6.283,sp:.5+Math.random()*1.1});}
var starStepMs=640,last=performance.now(),fw=field.clientWidth,fh=field.clientHeight;
window.addEventListener('resize',function(){fw=field.clientWidth;fh=field.clientHeight;});
function frame(t){var dt=Math.max(0,Math.min((t-last)/1000,2*starStepMs/1000));last=t;stars.forEach(function(s){s.y+=s.vy*dt;s.x+=s.vx*dt;
if(s.y>102){s.y=-2;s.x=Math.random()*100;}if(s.x<-2)s.x=102;else if(s.x>102)s.x=-2;s.ph+=s.sp*dt;
s.el.style.transform='translate('+(s.x*fw/100)+'px,'+(s.y*fh/100)+'px)';s.el.style.opacity=.12+.78*(.5+.5*Math.sin(s.ph));});}
function step(){requestAnimationFrame(function(t){frame(t);setTimeout(step,starStepMs);});}
frame(last);setTimeout(step,starStepMs);
)JS";

QString balance_text() {
    const qint64 sats = gui_channel_state().balance;
    if (sats < 0)
        return QStringLiteral("-");
    return QString::asprintf("%.8f BSV", static_cast<double>(sats) / 1e8);
}

// The side page's document around its colour variables: the style, the
// header, the navigation buttons, the version button and the script.
QString build_side_page_template(const QString& variables) {
    const UiSettings& s = ui_settings();
    const int theme = s.theme >= 0 && s.theme <= 2 ? s.theme : 0;
    QString html =
        QStringLiteral(
            "<!DOCTYPE html><html><head><meta charset='utf-8'>"
            "<meta name='referrer' content='strict-origin-when-cross-origin'><style>") +
        side_style(variables) +
        QStringLiteral("</style></head><body class='t%1 %2'><div class='stars'></div>")
            .arg(theme)
            .arg(s.dark ? QStringLiteral("dark") : QStringLiteral("light")) +
        QStringLiteral(
            "<header><div class='meta'><div class='hdr' id='chHdr'></div><div class='ch' id='ch'>"
            "</div><div class='hdr' id='balHdr'></div><div class='bal' id='bal'></div></div>"
            "<div class='tools'><button class='icon' data-id='209' title='theme'>"
            "<svg viewBox='0 0 24 24'><g class='sun'><circle cx='12' cy='12' r='4'/>"
            "<path d='M12 2v3M12 19v3M2 12h3M19 12h3M5 5l2 2M17 17l2 2M5 19l2-2M17 7l2-2'/></g>"
            "<path class='moon' d='M20 14A8 8 0 1 1 10 4a6 6 0 0 0 10 10z'/></svg></button>"
            "<button class='icon cog' data-id='208' title='settings'><svg viewBox='0 0 24 24'>"
            "<path d='M10 2h4l.6 3 2.4 1.2 2.7-1.6 2.8 2.8-1.6 2.7L22 12.6V10h0v4l-3 .6-1.2 2.4 "
            "1.6 2.7-2.8 2.8-2.7-1.6-2.4 1.2L14 22h-4l-.6-3-2.4-1.2-2.7 1.6-2.8-2.8 1.6-2.7L2 14v-4"
            "l3-.6 1.2-2.4-1.6-2.7 2.8-2.8 2.7 1.6L9.4 5z M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6z'/>"
            "</svg></button></div></header><div class='navs'><div class='nav-top'>");
    for (const NavButton& b : kTopButtons)
        html += nav_button(b);
    html += QStringLiteral("</div><div class='nav-bot'>");
    for (const NavButton& b : kBottomButtons)
        html += nav_button(b);
    return html + QStringLiteral("</div></div><button id='ver' data-id='240'></button><script>") +
           QLatin1String(kSideScript) + QStringLiteral("</script></body></html>");
}

}  // namespace

QString build_side_page_html() {
    const SideColours c = side_colours();
    const QString variables = QStringLiteral("--bg:") + c.bg + QStringLiteral(";--edge:") + c.edge +
                              QStringLiteral(";--accent:") + c.accent + QStringLiteral(";--icon:") +
                              c.icon + QStringLiteral(";--text:") + c.text +
                              QStringLiteral(";--muted:") + c.muted + QStringLiteral(";--nav:") +
                              c.nav + QStringLiteral(";--bal:#50FFDC;--glow:") + c.glow +
                              QStringLiteral(";--hot:") + c.hot + QStringLiteral(";");
    return build_side_page_template(variables);
}

QString side_state_op() {
    const SideColours c = side_colours();
    const UiSettings& s = ui_settings();
    const GuiChannelState& g = gui_channel_state();
    auto str = [](const char* key, const QString& value) {
        return QStringLiteral(",\"") + QLatin1String(key) + QStringLiteral("\":") +
               json_quote(value);
    };
    auto num = [](const char* key, int value) {
        return QStringLiteral(",\"") + QLatin1String(key) + QStringLiteral("\":") +
               QString::number(value);
    };
    QString op =
        QStringLiteral("{\"op\":\"side\"") + num("theme", s.theme) + num("dark", s.dark ? 1 : 0) +
        str("bg", c.bg) + str("edge", c.edge) + str("accent", c.accent) + str("icon", c.icon) +
        str("text", c.text) + str("muted", c.muted) + str("nav", c.nav) + str("balCol", c.bal) +
        str("glow", c.glow) + str("hot", c.hot) + str("chHdr", ui_text("current_channel")) +
        str("ch", g.current_channel) + str("balHdr", ui_text("trel_balance")) +
        str("bal", balance_text()) + str("spend", ui_text("expenditure")) +
        str("profile", ui_text("profile")) + str("channels", ui_text("channels")) +
        str("contacts", ui_text("contacts")) + str("dm", ui_text("direct_message")) +
        str("threads", ui_text("threads")) + str("admin", ui_text("admin_options")) +
        str("readme", ui_text("read_me")) + str("exit", ui_text("exit")) +
        str("ver", version_label_text()) + num("mention", mention_highlight_active() ? 1 : 0) +
        num("threadsAlert", list_alerts().threads_alert ? 1 : 0) +
        num("msgAlert", list_alerts().dm_alert ? 1 : 0) +
        num("verWarn", update_available() ? 1 : 0);
    return op + QLatin1Char('}');
}

void push_side_state() {
    VnHtmlView& view = side_view();
    if (!view.ready || !view.post_json)
        return;
    view.post_json(side_state_op());
}

}  // namespace vn
