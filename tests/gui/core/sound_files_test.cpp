// Sound effect files and the mention alert: the override folder wins only
// with a file of 64 bytes or more, the program's own effects are written once
// and kept while their size matches, and mentions of one thread queue once.
#include <gtest/gtest.h>

#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include "gui/shell/app_messages.h"
#include "gui/shell/ui_settings.h"
#include "gui/views/sound_effects.h"
#include "gui/views/view_services.h"
#include "gui/views/wav_audio.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(SoundFiles, OverrideAndExtractedCopies) {
    QTemporaryDir dir;
    const SoundFolders saved = sound_folders();
    sound_folders() = {dir.path() + QStringLiteral("/sfx"),
                       dir.path() + QStringLiteral("/userinfo/sfx")};
    write_sound_files();
    const QString extracted = dir.path() + QStringLiteral("/userinfo/sfx/scifi_mention.wav");
    EXPECT_EQ(ensure_sound_file(201), extracted);
    QFile f(extracted);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), synthesise_sound_effect(201));
    f.close();
    // A user's clip of the same size stays; another size is written over.
    const QByteArray same(static_cast<qsizetype>(synthesise_sound_effect(202).size()), 'u');
    const QString whisper = dir.path() + QStringLiteral("/userinfo/sfx/scifi_whisper.wav");
    write_file(whisper, same);
    ensure_sound_file(202);
    QFile w(whisper);
    ASSERT_TRUE(w.open(QIODevice::ReadOnly));
    EXPECT_EQ(w.readAll(), same);
    // The override folder: 63 bytes are ignored, 64 are used as they are.
    QDir().mkpath(dir.path() + QStringLiteral("/sfx"));
    const QString own = dir.path() + QStringLiteral("/sfx/scifi_mention.wav");
    write_file(own, QByteArray(63, 'x'));
    EXPECT_EQ(ensure_sound_file(201), extracted);
    write_file(own, QByteArray(64, 'x'));
    EXPECT_EQ(ensure_sound_file(201), own);
    EXPECT_FALSE(play_sound_async(201));  // not a WAV file: unreadable, nothing plays
    EXPECT_EQ(ensure_sound_file(200), QString());
    sound_folders() = saved;
}

TEST(SoundFiles, MentionsOfOneThreadQueueOnce) {
    test::reset_gui_core();
    ui_settings().sfx = false;
    QObject window;
    set_main_window(&window);
    int questions = 0;
    set_app_message_handler([&](AppPost& post) {
        if (post.code == AppMessage::MentionQueue)
            ++questions;
    });
    mention_state() = MentionState{};
    notify_mention(QStringLiteral("root1"));
    notify_mention(QStringLiteral("root1"));
    notify_mention(QString());
    EXPECT_TRUE(mention_highlight_active());
    EXPECT_EQ(mention_state().queue, QStringList{QStringLiteral("root1")});
    EXPECT_TRUE(test::wait_until([&] { return questions == 1; }));
    EXPECT_TRUE(expire_mention_highlight(mention_state().deadline));
    EXPECT_FALSE(mention_highlight_active());
    set_app_message_handler(nullptr);
    set_main_window(nullptr);
    mention_state() = MentionState{};
}

}  // namespace
}  // namespace vn
