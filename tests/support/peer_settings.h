#pragma once

// Request-service settings for the loopback peers, for fixtures that make a request service
// (the test itself links the backend).

#include <chrono>
#include <optional>

#include "backend/web_server.h"
#include "support/admin_peer.h"
#include "support/test_env.h"

namespace testsupport {

// Request-service settings for a loopback admin peer, which also serves the data server's
// paths unless `data_url` names another peer; no retries.
inline BackendSettings admin_peer_settings(const AdminPeer &admin, const std::optional<QString> &data_url = std::nullopt)
{
    using namespace std::chrono_literals;
    BackendSettings s;
    s.web_url = admin.base_url();
    s.data_url = data_url.value_or(admin.origin() + QLatin1Char('/'));
    s.ca_path = TestEnv::ca_cert();
    s.admin_timeout = 5000ms;
    s.data_timeout = 5000ms;
    s.data_retries = 0;
    s.retry_pause = 10ms;
    return s;
}

} // namespace testsupport
