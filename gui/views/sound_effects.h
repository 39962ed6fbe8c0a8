// Sound effects and the mention alert: the effect files (an override folder,
// else the program's own effects written to userinfo/sfx), playback on at
// most two detached threads through Qt Multimedia, the event sounds, and the
// five-second mention highlight with its taskbar alert and thread question.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

namespace vn {

// The folders the effects are looked for in: the override folder (used as
// it is, never written) and the folder the program's own effects go to.
struct SoundFolders {
    QString override_folder;  // exe_folder() + "sfx"
    QString extract_folder;   // userinfo/sfx
};
SoundFolders& sound_folders();

// The path of a playable file for an id (201 to 212), else empty.
QString ensure_sound_file(int wave_id);

// Starts one playback of an effect; false when refused (no file, unreadable,
// two already playing, shutting down).
bool play_sound_async(int wave_id);

// Playbacks running now.
int running_sound_count();

// Stops and frees every playback (the main window is going away).
void stop_sounds();

// The mention highlight and the thread question queue (UI thread only).
struct MentionState {
    std::uint64_t deadline = 0;  // monotonic ms; 0 = no highlight
    QStringList queue;           // thread roots, oldest first, no duplicates
    bool question_posted = false;
};
MentionState& mention_state();

// The main window's handling of AppMessage::MentionQueue: asks about the
// oldest queued thread and posts itself again while more remain.
void on_mention_queue();

// The highlight's end, checked by the animation tick: true when it ended now.
bool expire_mention_highlight(std::uint64_t now_ms);

// The mention highlight runs.
bool mention_highlight_active();

// Diagnostics of the sound engine ("[VN] sfx " lines on standard error).
void sound_diagnostic(const QString& text);

}  // namespace vn
