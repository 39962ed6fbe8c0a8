// A payment gate that pays nothing: each payment is noted with the channel
// record slots it would be built from, and answered as a success unless its
// destination is refused. Everything else of the gate (Auto Pay, the one-use
// approval) runs as it does for the user.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "node/wallet/payment_gate.h"
#include "node/wallet/pending_record.h"

namespace vn::test {

struct GatePayment {
    std::string destination;
    std::int64_t sats = 0;
    PendingChannelRecord slots;
};

class GateRecorder {
  public:
    GateRecorder() {
        vn::testing::set_payment_gate_hooks_for_tests({
            .wallet_connected = [] { return true; },
            .enforce_pending_ban = [] { return false; },
            .spendable_balance = [] { return std::int64_t{1'000'000'000}; },
            .compose_and_pay =
                [this](const std::string& destination, double amount_bsv, const std::string&) {
                    payments.push_back({destination, std::llround(amount_bsv * 100000000.0),
                                        pending_channel_record()});
                    if (on_pay)
                        on_pay(destination);
                    return refused.count(destination) != 0
                               ? std::string("error: the test refuses this payment")
                               : "success: " + std::string(64, 'c');
                },
        });
    }
    ~GateRecorder() {
        vn::testing::reset_payment_gate_hooks_for_tests();
        pending_channel_record() = PendingChannelRecord{};
        set_one_use_approval(1);
    }
    GateRecorder(const GateRecorder&) = delete;
    GateRecorder& operator=(const GateRecorder&) = delete;

    // The payments made to one destination.
    std::vector<GatePayment> to(const std::string& destination) const {
        std::vector<GatePayment> out;
        for (const GatePayment& p : payments)
            if (p.destination == destination)
                out.push_back(p);
        return out;
    }

    std::vector<GatePayment> payments;
    std::set<std::string> refused;
    std::function<void(const std::string& destination)> on_pay;
};

}  // namespace vn::test
