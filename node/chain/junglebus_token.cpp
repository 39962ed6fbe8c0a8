// JungleBus access tokens: a subscription token from the service, renewed
// once through the refresh route when that answers.
#include "node/chain/junglebus_token.h"

#include <nlohmann/json.hpp>

#include "node/chain/chain_http.h"
#include "node/core/settings.h"

namespace vn {
namespace {

using nlohmann::json;

constexpr long kRefreshTimeoutSeconds = 20;

// The answer's "token" when it is a non-empty string, else empty text.
std::string token_of(const json& answer) {
    if (!answer.is_object())
        return {};
    auto it = answer.find("token");
    return it != answer.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool junglebus_stream_token(const std::string& subscription_id, std::string& token) {
    token.clear();
    const std::string& origin = settings().junglebus_origin;
    json answer;
    if (!http_post_json_body(origin + "/v1/user/subscription-token",
                             json{{"id", subscription_id}}.dump(), answer))
        return false;
    std::string first = token_of(answer);
    if (first.empty())
        return false;
    // The refreshed token lives longer; without one the first still works.
    json refreshed;
    if (http_get_json(origin + "/v1/user/refresh-token", "token: " + first, refreshed,
                      kRefreshTimeoutSeconds)) {
        std::string renewed = token_of(refreshed);
        if (!renewed.empty())
            first = std::move(renewed);
    }
    token = std::move(first);
    return true;
}

}  // namespace vn
