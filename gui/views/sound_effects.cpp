// Effect files, their playback on the UI thread and the mention alert.
#include "gui/views/sound_effects.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QList>
#include <QMediaDevices>
#include <QWindow>

#include <cstdio>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/app_messages.h"
#include "gui/shell/chat_lines.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/gui_clock.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/view_services.h"
#include "gui/views/wav_audio.h"
#include "node/core/data_dir.h"
#include "node/core/file_replace.h"

namespace vn {
namespace {

// Turns effect ids and chat events into audible clips and runs the alert for a mention. An event
// maps to an id and the id to a file on disk, which is read, resampled and handed to an audio sink
// that stays listed in playing_sinks() until it ends. A mention sets a highlight deadline, plays
// its sound and may queue its thread root; posted messages then bring on_mention_queue() to ask
// about one root at a time. The sink list and the mention state are plain statics without locks,
// so this code belongs on the UI thread.
constexpr qint64 kMinSoundFileBytes = 64;
constexpr int kMaxPlaybacks = 2;
constexpr std::uint64_t kMentionHighlightMs = 5000;

// The clips playing now. Playback runs on the UI thread: each sink pulls its
// clip from a buffer it owns and is deleted once the clip has played out.
QList<QAudioSink*>& playing_sinks() {
    static QList<QAudioSink*> sinks;
    return sinks;
}

// A missing path or a folder fails isFile(). The accepted sizes run from 64 bytes up to, but not
// including, 4 GiB.
bool usable_size(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.size() >= kMinSoundFileBytes && info.size() < (qint64{1} << 32);
}

// Ends one playback. Inside the sink's own signal it can only be deleted
// later; at shutdown it is deleted at once, as no event loop runs after it.
void end_playback(QAudioSink* sink, bool delete_now) {
    // Removal from the list doubles as the guard against ending a sink twice: a second call finds
    // nothing to remove and leaves the pointer alone.
    if (!playing_sinks().removeOne(sink))
        return;
    // stop() changes the sink's state, so its signals are cut first; otherwise the stateChanged
    // handler would come back in here.
    QObject::disconnect(sink, nullptr, nullptr, nullptr);
    sink->stop();
    if (delete_now)
        delete sink;
    else
        sink->deleteLater();
}

// Starts 48000 Hz stereo 16-bit frames on the default output; false when no
// output takes them.
bool start_playback(const std::vector<std::int16_t>& frames) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    auto* sink = new QAudioSink(device, format);
    // The buffer is a child of the sink and setData() copies the frames, so the clip outlives the
    // caller's vector and is freed together with the sink.
    auto* clip = new QBuffer(sink);
    clip->setData(reinterpret_cast<const char*>(frames.data()),
                  static_cast<qsizetype>(frames.size() * sizeof(std::int16_t)));
    clip->open(QIODevice::ReadOnly);
    // The sink is listed and connected before start(), so a state change raised during start() can
    // already end it.
    playing_sinks().append(sink);
    QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State state) {
        if (state == QAudio::IdleState || state == QAudio::StoppedState)
            end_playback(sink, false);
    });
    sink->setVolume(1.0);
    sink->start(clip);
    // The handler may have ended the sink by now, but it only schedules the deletion, so error()
    // can still be read and a second end_playback() does nothing.
    if (sink->error() != QAudio::NoError) {
        end_playback(sink, false);
        return false;
    }
    return true;
}

// Asks the desktop for attention when another program has the focus.
void alert_main_window() {
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        return;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        // Dialogs, popups and windows that belong to another window are passed over. An alert time
        // of 0 lasts until the window becomes active.
        if (w->isVisible() && w->transientParent() == nullptr && w->type() == Qt::Window)
            w->alert(0);
    }
}

}  // namespace

SoundFolders& sound_folders() {
    static SoundFolders folders{QString::fromStdString(exe_folder()) + QStringLiteral("sfx"),
                                QString::fromStdString(userinfo_dir()) + QStringLiteral("/sfx")};
    return folders;
}

void sound_diagnostic(const QString& text) {
    std::fprintf(stderr, "[VN] sfx %s\n", text.toUtf8().constData());
}

QString ensure_sound_file(int wave_id) {
    const QString name = sound_file_name(wave_id);
    if (name.isEmpty())
        return {};
    const SoundFolders& f = sound_folders();
    const QString override_path = f.override_folder + QLatin1Char('/') + name;
    if (usable_size(override_path))
        return override_path;
    QDir().mkpath(f.extract_folder);
    const QString target = f.extract_folder + QLatin1Char('/') + name;
    const std::string effect = synthesise_sound_effect(wave_id);
    const QFileInfo info(target);
    // The file is rewritten when it is missing or its size differs from the fresh effect; equal
    // size counts as up to date without comparing contents. The outcome of the write is ignored
    // because the size test below decides, so an older usable file still serves after a failed
    // write.
    if (effect.size() >= kMinSoundFileBytes &&
        (!info.isFile() || info.size() != static_cast<qint64>(effect.size()))) {
        std::string error;
        (void)replace_file_contents(target.toStdString(), effect, error);
    }
    return usable_size(target) ? target : QString();
}

void write_sound_files() {
    for (int id = 201; id <= 212; ++id)
        (void)ensure_sound_file(id);
}

bool play_sound_async(int wave_id) {
    if (wave_id < 1 || frame_state().shutting_down.load())
        return false;
    const QString path = ensure_sound_file(wave_id);
    if (path.isEmpty()) {
        sound_diagnostic(QStringLiteral("sound file missing"));
        return false;
    }
    std::string pcm;
    WavFormat format;
    if (!read_wav_file(path, format, pcm)) {
        sound_diagnostic(QStringLiteral("sound file unreadable"));
        return false;
    }
    // Tested before resampling to spare that work. A clip over the limit is dropped, not queued,
    // and leaves no diagnostic.
    if (playing_sinks().size() >= kMaxPlaybacks)
        return false;
    const std::vector<std::int16_t> frames = resample_linear(format, pcm);
    if (frames.empty()) {
        sound_diagnostic(QStringLiteral("sound resample failed"));
        return false;
    }
    if (!start_playback(frames)) {
        sound_diagnostic(QStringLiteral("audio output failed"));
        return false;
    }
    return true;
}

void stop_sounds() {
    // Walks a copy, because end_playback() removes each sink from the real list.
    for (QAudioSink* sink : QList<QAudioSink*>(playing_sinks()))
        end_playback(sink, true);
}

int running_sound_count() {
    return static_cast<int>(playing_sinks().size());
}

void play_event_sound(const QString& event, bool own) {
    if (!ui_settings().sfx)
        return;
    if (event != QLatin1String("whisper") && event != QLatin1String("reply") &&
        event != QLatin1String("mention"))
        return;
    const int id = sound_for_event(event, own);
    if (id > 0)
        (void)play_sound_async(id);
}

MentionState& mention_state() {
    static MentionState state;
    return state;
}

bool mention_highlight_active() {
    return mention_state().deadline != 0;
}

bool expire_mention_highlight(std::uint64_t now_ms) {
    MentionState& m = mention_state();
    // A deadline of 0 means no highlight, so the end is reported once: with a deadline of 15000, a
    // tick at 14999 returns false, one at 15000 clears it and returns true, and later ticks return
    // false.
    if (m.deadline == 0 || now_ms < m.deadline)
        return false;
    m.deadline = 0;
    push_side_state();
    return true;
}

void notify_mention(const QString& thread_root) {
    MentionState& m = mention_state();
    m.deadline = monotonic_ms() + kMentionHighlightMs;
    play_event_sound(QStringLiteral("mention"), false);
    if (main_window() == nullptr)
        return;
    const ThreadWindowInfo* thread = open_thread_window();
    alert_main_window();
    if (gui_hooks().header_changed)
        gui_hooks().header_changed();
    push_side_state();
    // Past this point only the thread question is at stake; the sound and the highlight have
    // already happened, even while the chat is being rendered again.
    if (thread_root.isEmpty() || pipeline_state().chat_rerendering)
        return;
    if (thread != nullptr && thread->thread_id == thread_root)
        return;
    if (!m.queue.contains(thread_root))
        m.queue.append(thread_root);
    // One message in flight is enough for the whole queue. The flag takes the result of the post,
    // so after a failed post the next queued mention tries again.
    if (!m.question_posted) {
        AppPost post;
        post.code = AppMessage::MentionQueue;
        m.question_posted = post_app_message(main_window(), std::move(post));
    }
}

void on_mention_queue() {
    MentionState& m = mention_state();
    m.question_posted = false;
    if (m.queue.isEmpty())
        return;
    // The root leaves the queue before the question is asked, so a "no" drops it and a later
    // mention of the same thread can queue it anew.
    const QString root = m.queue.takeFirst();
    const ThreadWindowInfo* thread = open_thread_window();
    if (thread == nullptr || thread->thread_id != root) {
        const bool yes =
            gui_hooks().show_question_box &&
            gui_hooks().show_question_box(QuestionBoxKind::YesNoQuestion,
                                          ui_text("mention_open_title"), ui_text("mention_open_q"));
        if (yes)
            open_thread_window(root);
    }
    if (!m.queue.isEmpty() && main_window() != nullptr) {
        AppPost post;
        post.code = AppMessage::MentionQueue;
        m.question_posted = post_app_message(main_window(), std::move(post));
    }
}

}  // namespace vn
