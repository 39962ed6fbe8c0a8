// A world for the chat sending tests: a wallet that is connected, Auto Pay on,
// the channel "lobby", a contacts list in a temporary data folder, and a
// payment that records what it was asked to pay instead of paying.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "node/channels/channel_state.h"
#include "node/core/program_state.h"
#include "node/messaging/contacts.h"
#include "node/messaging/pending_chat.h"
#include "support/test_files.h"

namespace vn::test {

// One call of the payment, with the pending record as the builder saw it.
struct PaymentCall {
    std::string destination;
    std::int64_t sats = 0;
    std::string memo;
    PendingChat record;
};

inline const std::string kEchoTxid(64, 'e');

class ChatSendWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_contact_slots();
        {
            CapturedStdout quiet(true);
            contacts_load_for_user("me");
        }
        set_current_channel("lobby");
        set_autopay_mode(kModeOn);
        pending_chat() = PendingChat{};
        install_hooks();
    }

    void TearDown() override {
        vn::testing::reset_chat_send_hooks_for_tests();
        pending_chat() = PendingChat{};
        set_autopay_mode(kModeOff);
        set_current_channel("(no channel)");
        command_line().clear();
        reset_contact_slots();
    }

    void install_hooks() {
        ChatSendHooks h;
        // A pending ban moves the user into the parking channel, as the real
        // enforcement does, before it answers that it moved.
        h.enforce_pending_ban = [this] {
            if (ban_moves)
                set_current_channel("channel ban");
            return ban_moves;
        };
        h.wallet_connected = [this] { return wallet; };
        h.pay = [this](const std::string& destination, std::int64_t sats, const std::string& memo,
                       const std::string&) {
            payments.push_back({destination, sats, memo, pending_chat()});
            if (pay_throws)
                throw std::runtime_error("the payment broke");
            return pay_answer;
        };
        h.own_alias = [] { return std::string("me"); };
        h.broadcast_txid = [] { return kEchoTxid; };
        vn::testing::set_chat_send_hooks_for_tests(h);
    }

    // Runs the command line through the given handler on a pipe (or console).
    template <typename Handler>
    std::string run_line(const std::string& line, Handler handler, int* result = nullptr,
                         bool console = false) {
        command_line() = line;
        CapturedStdout out(console);
        int r = handler();
        if (result != nullptr)
            *result = r;
        return out.text();
    }

    bool ban_moves = false;
    bool wallet = true;
    std::string pay_answer = "success";
    bool pay_throws = false;  // the payment throws instead of answering
    std::vector<PaymentCall> payments;

    TempDir dir_;
    ScopedEnv env_{"LOCALAPPDATA", dir_.path().c_str()};
};

}  // namespace vn::test
