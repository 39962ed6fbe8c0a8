// Previews and avatars against a small HTTP server on loopback: the card of
// a page reaches the pages' op, private addresses are refused unless the
// test-only setting allows them, bodies are capped, slow answers time out.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "gui/shell/app_messages.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/main_procedure.h"
#include "gui/views/avatars.h"
#include "gui/views/public_fetch.h"
#include "gui/views/update_check.h"
#include "gui/views/url_preview.h"
#include "gui/views/view_services.h"
#include "gui/views/worker_threads.h"
#include "node/core/settings.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

// Answers GET requests by path from a table; "/slow" answers after 3 s
// unless the server stops first, and so does a TLS handshake (which it closes
// unanswered), so an https download is slow too.
class LoopbackServer {
  public:
    explicit LoopbackServer(std::map<std::string, std::string> answers)
        : answers_(std::move(answers)) {
        fd_ = test::listen_on_loopback(&port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
        for (std::thread& t : clients_)
            t.join();
    }
    std::string url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    void serve() {
        while (true) {
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0)
                return;
            clients_.emplace_back([this, c] { answer(c); });
        }
    }
    void answer(int c) {
        std::string request;
        char buf[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            request.append(buf, static_cast<std::size_t>(n));
            if (request.front() == '\x16') {
                hold_slow_answer();
                close(c);
                return;
            }
        }
        const std::size_t sp = request.find(' ');
        const std::string path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
        if (path == "/slow")
            hold_slow_answer();
        const auto it = answers_.find(path);
        const std::string body = it == answers_.end() ? "<title>Not Found</title>" : it->second;
        const std::string type = path == "/img" ? "image/png" : "text/html";
        const std::string head =
            std::string(it == answers_.end() ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK") +
            "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n\r\n";
        const std::string all = head + body;
        for (std::size_t sent = 0; sent < all.size();) {
            const ssize_t n = send(c, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        close(c);
    }
    void hold_slow_answer() {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, std::chrono::seconds(3), [this] { return stopping_; });
    }
    std::map<std::string, std::string> answers_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::vector<std::thread> clients_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

std::string png_bytes(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class FetchLoopback : public ::testing::Test {
  protected:
    void SetUp() override { test::reset_gui_core(); }
    void TearDown() override {
        // The workers read the settings: they end first.
        test::reset_gui_core();
        testing::reset_settings_for_tests();
    }
    static void allow_private(bool on) {
        std::string error;
        ASSERT_TRUE(apply_settings_json(
            on ? R"({"test_network":{"allow_private_fetch":true}})" : "{}", error))
            << error;
    }
};

TEST_F(FetchLoopback, AddressRules) {
    struct Case {
        const char* address;
        bool public_address;
    } cases[] = {{"8.8.8.8", true},      {"127.0.0.1", false},  {"10.1.2.3", false},
                 {"172.16.0.1", false},  {"172.32.0.1", true},  {"192.168.1.1", false},
                 {"169.254.1.1", false}, {"100.64.0.1", false}, {"100.128.0.1", true},
                 {"224.0.0.1", false},   {"240.0.0.1", false},  {"0.1.2.3", false},
                 {"198.18.0.1", false},  {"203.0.113.9", false}};
    for (const Case& c : cases) {
        in_addr a{};
        inet_pton(AF_INET, c.address, &a);
        EXPECT_EQ(is_public_ipv4(ntohl(a.s_addr)), c.public_address) << c.address;
    }
    for (const char* url : {"ftp://127.0.0.1/", "file:///etc/passwd", "http:///x"}) {
        EXPECT_FALSE(fetch_public_url(url, {}).received) << url;
    }
}

TEST_F(FetchLoopback, PreviewsAndAvatars) {
    LoopbackServer server(
        {{"/page",
          R"(<title>Local &amp; page</title><meta property="og:description" content="D">)"},
         {"/big", std::string(500000, 'x') + "<title>late</title>"},
         {"/img", png_bytes(4000, 1000)},
         {"/huge", std::string(0x200001, 'y')}});
    // With the rule on (the default), loopback is refused: the fallback card.
    allow_private(false);
    const PublicFetchResult refused = fetch_public_url(server.url("/page"), {});
    EXPECT_FALSE(refused.received);
    EXPECT_EQ(refused.error, "host has no public address");
    allow_private(true);

    // A card fills its slot: the worker's result becomes the page op.
    QObject window;
    set_main_window(&window);
    QStringList result;
    set_app_message_handler([&](AppPost& post) {
        if (post.code == AppMessage::UnfurlResult)
            result = post.texts;
    });
    start_unfurl(QStringLiteral("u_1_0"), QString::fromStdString(server.url("/page")));
    ASSERT_TRUE(test::wait_until([&] { return !result.isEmpty(); }));
    EXPECT_EQ(result.at(0), "u_1_0");
    EXPECT_TRUE(result.at(1).contains(QStringLiteral(
        "<div class=\"title\">Local &amp;amp; page</div><div class=\"desc\">D</div>")));
    ASSERT_TRUE(test::wait_until([] { return unfurl_worker_count() == 0; }));
    set_app_message_handler(nullptr);
    set_main_window(nullptr);

    // An oversized page is cut at the cap: the late title is not seen.
    const PublicFetchResult big = fetch_public_url(server.url("/big"), {});
    EXPECT_TRUE(big.received);
    EXPECT_TRUE(big.cut);
    EXPECT_LE(big.body.size(), kPreviewPageCap);
    EXPECT_EQ(page_title(big.body), "");

    // Avatars: a 2 MiB cap that refuses, and a picture scaled to 1024.
    PublicFetchLimits avatar;
    avatar.max_bytes = kAvatarByteCap;
    avatar.cut_at_cap = false;
    EXPECT_FALSE(fetch_public_url(server.url("/huge"), avatar).received);
    const PublicFetchResult img = fetch_public_url(server.url("/img"), avatar);
    ASSERT_TRUE(img.received);
    EXPECT_EQ(img.content_type, "image/png");
    EXPECT_EQ(decode_avatar_image(img.body).size(), QSize(1024, 256));
    EXPECT_EQ(decode_avatar_image(png_bytes(1000, 800)).size(), QSize(1000, 800));
    EXPECT_TRUE(decode_avatar_image("not a picture").isNull());
    // A picture wider or taller than 16384 is refused, whichever side it is.
    EXPECT_TRUE(decode_avatar_image(png_bytes(16385, 1)).isNull());
    EXPECT_TRUE(decode_avatar_image(png_bytes(1, 16385)).isNull());
    EXPECT_EQ(decode_avatar_image(png_bytes(1, 16384)).size(), QSize(1, 1024));

    // A slow server times out.
    PublicFetchLimits quick;
    quick.timeout_seconds = 1;
    // The server answers after 3 s: a received answer means no time-out.
    EXPECT_FALSE(fetch_public_url(server.url("/slow"), quick).received);
}

TEST_F(FetchLoopback, AnExitWaitsForTheWorkersAndTakesNoLateResult) {
    LoopbackServer server(std::map<std::string, std::string>{{"/slow", "<title>late</title>"}});
    std::string error;
    const std::string overrides = R"({"test_network":{"allow_private_fetch":true},)"
                                  R"("operator":{"update_page":")" +
                                  server.url("/slow") + R"("}})";
    ASSERT_TRUE(apply_settings_json(overrides, error)) << error;
    test::PostRecorder window;
    // One of each kind, all held by the slow server: a preview, the update
    // check and an avatar download (whose TLS handshake goes unanswered).
    start_unfurl(QStringLiteral("u_1_0"), QString::fromStdString(server.url("/slow")));
    start_update_check(frame_state().worker_generation.load());
    std::string https = server.url("/slow");
    https.replace(0, 4, "https");
    gui_channel_state().avatar_urls.insert(QStringLiteral("bob"), QString::fromStdString(https));
    request_avatar(QStringLiteral("bob"));
    EXPECT_EQ(running_worker_threads(), 3);

    // What the main window's close does.
    frame_state().shutting_down = true;
    set_main_window(nullptr);
    shutdown_frame();
    EXPECT_EQ(running_worker_threads(), 0);
    EXPECT_EQ(avatar_worker_count(), 0);
    EXPECT_EQ(unfurl_worker_count(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.posts.empty());
}

}  // namespace
}  // namespace vn
