// The chat page document.
#include "gui/webview/chat_page.h"

#include <algorithm>

#include "gui/shell/ui_settings.h"
#include "gui/views/look.h"
#include "gui/webview/page_origin.h"
#include "gui/webview/page_protocol.h"
#include "gui/webview/reactions.h"

namespace vn {
namespace {

// %BG% %FG% %ACCENT% %EDGE% %PANEL% %FS% %ARROW% %HAND% are filled in.
constexpr const char* kStyle = R"CSS(
:root{--vn-fs:%FS%px}
html,body{margin:0;height:100%;background:%BG%;color:%FG%;font-family:Consolas,monospace;font-size:var(--vn-fs);cursor:url('%ARROW%'),default}
#log{padding:8px 10px 16px 10px;box-sizing:border-box;cursor:url('%ARROW%'),default}
.msg{display:flex;flex-direction:row;align-items:flex-start;gap:8px;margin-bottom:10px;white-space:pre-wrap;overflow-wrap:anywhere}
.msg .col{min-width:0;flex:1 1 auto}
.avatar{width:22px;height:22px;border-radius:50%;object-fit:cover;flex-shrink:0;margin-top:2px;background:rgba(255,255,255,.08);border:1px solid %EDGE%}
.avatar:not([src]){opacity:0}
.prefix{font-weight:bold}
.msg[data-id="welcome"] .prefix{font-family:'Cascadia Mono','Cascadia Code','Lucida Console',Consolas,monospace;font-size:calc(var(--vn-fs) * 0.95);font-weight:500;letter-spacing:.06em}
.who{cursor:url('%HAND%'),pointer;text-decoration:none}
.who:hover{filter:brightness(1.35)}
.mention{color:%ACCENT%;font-weight:bold;cursor:url('%HAND%'),pointer}
.mention.me{background:rgba(255,214,64,.28);color:#ffd240;border-radius:3px;padding:0 3px}
a{color:%ACCENT%;cursor:url('%HAND%'),pointer}
.unfurl{margin:8px 0 2px 0;max-width:440px}
.unfurl img,.unfurl video{max-width:100%;max-height:280px;border-radius:8px;display:block;cursor:url('%HAND%'),pointer;background:#000}
.unfurl iframe{width:100%;height:220px;border:0;border-radius:8px;background:#000}
.card{border:1px solid %EDGE%;border-radius:8px;overflow:hidden;background:%PANEL%;cursor:url('%HAND%'),pointer}
.card img{max-height:160px;width:100%;object-fit:cover}
.card .meta{padding:8px 10px}
.card .title{color:%ACCENT%;font-weight:600;font-size:13px;font-family:'Segoe UI',sans-serif}
.card .desc{color:%FG%;opacity:.75;font-size:12px;font-family:'Segoe UI',sans-serif;margin-top:4px}
.card .host{color:%ACCENT%;opacity:.55;font-size:11px;font-family:'Segoe UI',sans-serif;margin-top:4px}
@keyframes vn-recall-dots{0%{opacity:.35}50%{opacity:1}100%{opacity:.35}}
.recall-dots{display:inline-block;min-width:1.4em;animation:vn-recall-dots .9s ease-in-out infinite}
.reacts{display:flex;flex-wrap:wrap;gap:6px;align-items:center;margin-top:6px}
.pill,.react-add{font-family:'Segoe UI Emoji','Segoe UI Symbol','Segoe UI',sans-serif;font-size:14px;line-height:1.3;border:1px solid %EDGE%;background:transparent;color:%FG%;border-radius:999px;padding:1px 8px;cursor:url('%HAND%'),pointer}
.pill:hover,.react-add:hover{border-color:%ACCENT%;background:rgba(255,255,255,.08)}
.pill.mine{border-color:%ACCENT%;background:rgba(255,255,255,.08)}
#reactpop{position:fixed;display:none;gap:2px;padding:6px;z-index:8;border:1px solid %EDGE%;background:%PANEL%;border-radius:12px;box-shadow:0 8px 24px rgba(0,0,0,.35)}
#reactpop button{font-family:'Segoe UI Emoji','Segoe UI Symbol','Segoe UI',sans-serif;font-size:20px;border:0;background:transparent;padding:2px 4px;cursor:url('%HAND%'),pointer}
#reactpop button:hover{transform:scale(1.15)}
)CSS";

// The page's half of the exchange with the host. apply() takes operations as objects or JSON text
// and drops text that does not parse; the listeners post user actions back. They sit on the
// document and use closest(), so rows inserted later need no wiring. The order of the click tests
// matters: chooser buttons and pills return before the popup is hidden, and names and links come
// before the media toggle. Link clicks are cancelled and posted as "open", so the page itself does
// not navigate. The timer cycles one, two, three dots while an element keeps the recall-dots
// class.
constexpr const char* kScript = R"JS(
(function(){
var log=document.getElementById('log');
var pop=document.getElementById('reactpop');
var popRoot='';
function post(m){if(window.chrome&&chrome.webview)chrome.webview.postMessage(m);}
function scrollEnd(){var last=log.lastElementChild;if(last)last.scrollIntoView({block:'end'});}
function attr(el,name){return el?(el.getAttribute(name)||''):'';}
function msgOf(el){return el?el.closest('.msg'):null;}
function eachMsg(id,fn){var all=log.querySelectorAll('.msg');for(var i=0;i<all.length;i++){if(all[i].getAttribute('data-id')===id)fn(all[i]);}}
function hidePop(){pop.style.display='none';}
function toggleMedia(el){
 if(el.tagName==='VIDEO'){if(el.paused)el.play();else el.pause();return;}
 if(el.tagName!=='IMG'||!el.hasAttribute('data-anim'))return;
 if(el.getAttribute('data-paused')==='1'){el.src=el.getAttribute('data-anim');el.setAttribute('data-paused','0');return;}
 try{var c=document.createElement('canvas');c.width=el.naturalWidth;c.height=el.naturalHeight;c.getContext('2d').drawImage(el,0,0);el.src=c.toDataURL();el.setAttribute('data-paused','1');}catch(e){}
}
function stop(e){e.preventDefault();e.stopPropagation();}
document.addEventListener('click',function(e){
 var t=e.target;
 var add=t.closest('.react-add');
 if(add){var box=add.closest('.reacts');if(box){var r=add.getBoundingClientRect();popRoot=attr(box,'data-root');pop.style.left=Math.max(8,r.left)+'px';pop.style.top=(r.bottom+6)+'px';pop.style.display='flex';}stop(e);return;}
 var choice=t.closest('#reactpop button');
 if(choice){post({type:'react',id:popRoot,emoji:attr(choice,'data-emoji')});hidePop();stop(e);return;}
 var pill=t.closest('.pill');
 if(pill){stop(e);if(pill.getAttribute('data-mine')==='1')return;post({type:'react',id:attr(pill.closest('.reacts'),'data-root'),emoji:attr(pill,'data-emoji')});return;}
 if(pop.style.display!=='none')hidePop();
 var mention=t.closest('.mention');
 if(mention){stop(e);post({type:'mention',handle:attr(mention,'data-handle'),x:e.screenX,y:e.screenY});return;}
 var who=t.closest('img.avatar,.who');
 if(who){stop(e);post({type:'who',id:attr(msgOf(who),'data-id'),x:e.screenX,y:e.screenY});return;}
 var a=t.closest('a');
 if(a&&a.getAttribute('href')){stop(e);post({type:'open',url:a.href});return;}
 var card=t.closest('.card');
 if(card&&card.getAttribute('data-href')){post({type:'open',url:card.getAttribute('data-href')});return;}
 if(t.tagName==='IMG'||t.tagName==='VIDEO')toggleMedia(t);
});
document.addEventListener('auxclick',function(e){var a=e.target.closest('a');if(a&&a.getAttribute('href')){stop(e);post({type:'open',url:a.href});}});
document.addEventListener('dblclick',function(e){
 var t=e.target;
 if(t.closest('.reacts')||t.closest('#reactpop'))return;
 var m=msgOf(t);var id=attr(m,'data-id');
 if(id)post({type:'dblclick',id:id});
});
document.addEventListener('contextmenu',function(e){
 e.preventDefault();
 var m=msgOf(e.target);var id=attr(m,'data-id');
 if(!id)return;
 post({type:'context',id:id,x:e.screenX,y:e.screenY,url:attr(e.target.closest('.unfurl'),'data-href')});
});
function apply(d){
 if(typeof d==='string'){try{d=JSON.parse(d);}catch(x){return;}}
 if(!d||typeof d!=='object')return;
 var op=d.op;
 if(op==='append'){log.insertAdjacentHTML('beforeend',d.html||'');if(d.quiet!==true)scrollEnd();}
 else if(op==='reset'){log.innerHTML=d.html||'';scrollEnd();}
 else if(op==='hide'&&d.id){eachMsg(d.id,function(m){m.remove();});}
 else if(op==='retarget'&&d.from&&d.to){eachMsg(d.from,function(m){m.setAttribute('data-id',d.to);var box=m.querySelector('.reacts');if(box)box.setAttribute('data-root',d.to);});}
 else if(op==='reacts'&&d.id){eachMsg(d.id,function(m){var box=m.querySelector('.reacts');
  if(!d.html){if(box)box.remove();return;}
  if(!box){box=document.createElement('div');box.className='reacts';box.setAttribute('data-root',d.id);(m.querySelector('.col')||m).appendChild(box);}
  box.innerHTML=d.html;});}
 else if(op==='theme'){document.documentElement.style.background=d.bg;document.body.style.background=d.bg;document.body.style.color=d.fg;}
 else if(op==='fontsize'){var v=(d.px||15)+'px';document.documentElement.style.setProperty('--vn-fs',v);document.body.style.fontSize=v;}
 else if(op==='unfurl'){var slot=d.slot?document.getElementById(d.slot):null;if(slot)slot.innerHTML=d.html||'';}
 else if(op==='avatar'&&d.handle&&d.url){
  if(String(d.url).indexOf('%AVATARS%')!==0)return;
  var h=String(d.handle).toLowerCase();var imgs=log.querySelectorAll('img.avatar');
  for(var i=0;i<imgs.length;i++){if((imgs[i].getAttribute('data-handle')||'').toLowerCase()===h){imgs[i].src=d.url;imgs[i].style.opacity='1';}}}
 else if(op==='recall_done'){var dots=document.querySelectorAll('.recall-dots');for(var j=0;j<dots.length;j++){dots[j].classList.remove('recall-dots');dots[j].textContent='...';}}
}
if(window.chrome&&chrome.webview)chrome.webview.addEventListener('message',function(e){apply(e.data);});
setInterval(function(){var dots=document.querySelectorAll('.recall-dots');for(var i=0;i<dots.length;i++){var s=parseInt(dots[i].getAttribute('data-step'),10);if(isNaN(s))s=3;var n=(s%3)+1;dots[i].setAttribute('data-step',String(n));dots[i].textContent='...'.slice(0,n);}},380);
})();
)JS";

}  // namespace

// A setting of 0 gives 11, 15 stays 15, and 30 gives 24. The script's "fontsize" operation applies
// the px it receives without a range check and falls back to 15 when it is missing or 0, so a
// sender that wants the same range has to pass its value through here first.
int chat_page_font_px(int font_setting) {
    return std::clamp(font_setting, 11, 24);
}

// Builds the whole document as one string with an empty log; rows arrive afterwards through the
// "reset" and "append" operations. Nothing is cached, so each call reflects the colours and size
// passed in.
QString build_chat_page_html_with(const ChatPageColours& colours, int font_px) {
    // A fresh copy of the template on each call, because replace() changes the string in place and
    // the template must keep its markers for the next build.
    QString style = QString::fromUtf8(kStyle);
    // Each marker is matched with both of its percent signs, so ordinary CSS such as "height:100%"
    // or "50%{opacity:1}" is left alone. A new marker in the sheet needs its own replace here, or
    // it reaches the page as literal text. The script's "theme" operation later changes just the
    // page background and the body's text colour; accent, edge, panel and the other filled-in
    // colours stay as set here until the document is built again.
    style.replace(QLatin1String("%BG%"), colour_hex(colours.background))
        .replace(QLatin1String("%FG%"), colour_hex(colours.text))
        .replace(QLatin1String("%ACCENT%"), colour_hex(colours.accent))
        .replace(QLatin1String("%EDGE%"), colour_hex(colours.edge))
        .replace(QLatin1String("%PANEL%"), colour_hex(colours.panel))
        .replace(QLatin1String("%FS%"), QString::number(chat_page_font_px(font_px)))
        .replace(QLatin1String("%ARROW%"), page_url(QStringLiteral("vn_arrow.cur")))
        .replace(QLatin1String("%HAND%"), page_url(QStringLiteral("vn_hand.cur")));
    // The chooser's buttons are built once and shared by all rows. Clicking a row's add button
    // stores that row's data-root in popRoot, then places and shows the popup; a click on a choice
    // posts a "react" message with that root and the button's data-emoji.
    QString chooser;
    for (const QString& name : reaction_names()) {
        // The name goes into a double-quoted attribute and the glyph into the button text, both
        // without escaping, so reaction_names() and emoji_glyph() must yield text free of quotes
        // and markup. The name, not the glyph, is what travels back to the host.
        chooser += QStringLiteral("<button type=\"button\" data-emoji=\"") + name +
                   QStringLiteral("\">") + emoji_glyph(name) + QStringLiteral("</button>");
    }
    // The order of the parts matters: the script looks up "log" and "reactpop" as soon as it runs,
    // so both elements must stand before it. Under the referrer policy, embedded content from
    // other origins is told this page's origin but not its full address. The avatar prefix is
    // filled into a single-quoted script string and so must hold no single quote; the "avatar"
    // operation ignores a picture address that does not begin with it, which keeps row pictures on
    // the page's own origin.
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
               "<meta name=\"referrer\" content=\"strict-origin-when-cross-origin\">"
               "<style>") +
           style +
           QStringLiteral("</style></head><body><div id=\"log\"></div><div id=\"reactpop\">") +
           chooser + QStringLiteral("</div><script>") +
           QString::fromUtf8(kScript).replace(QLatin1String("%AVATARS%"),
                                              page_url(QStringLiteral("avatar/"))) +
           QStringLiteral("</script></body></html>");
}

QString build_chat_page_html() {
    const ThemePalette& p = theme_palette();
    // The braces fill ChatPageColours by position: background, text, accent, edge, panel. All
    // members have the same type, so reordering the struct without changing this line would swap
    // colours without a compile error. The font setting is passed as stored, since the builder
    // clamps it.
    return build_chat_page_html_with({p[1], p[4], p[6], p[3], p[0]}, ui_settings().font_px);
}

}  // namespace vn
