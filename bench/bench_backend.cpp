// Backend figures against the loopback peers: one administration GET through the request
// service (thread start, a new TLS connection, the request, join), median of 200; and the
// four code lists of 5,000 rows each downloaded and stored in a temporary store.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>

#include "backend/request_launcher.h"
#include "figure.h"
#include "store/db_main.h"
#include "store/user_info.h"
#include "support/admin_peer.h"
#include "support/data_peer.h"
#include "support/test_env.h"

namespace {

using bench::Clock;
using testsupport::AdminPeer;
using testsupport::DataPeer;
using testsupport::PeerReply;
using testsupport::TestEnv;

using bench::median;
using bench::ms_since;
using bench::Quiet;

struct Services
{
    TestEnv env;
    AdminPeer admin;
    DataPeer data;
    UserInfo user;
    DBMain store{env.data_dir()};

    BackendSettings settings() const
    {
        BackendSettings s;
        s.web_url = admin.base_url();
        s.data_url = data.base_url();
        s.ca_path = TestEnv::ca_cert();
        return s;
    }
};

double request_roundtrip_ms(Services &s)
{
    s.admin.answer_as_service();
    s.user.set_token(QStringLiteral("peer-token"));
    RequestLauncher qx(s.settings(), {s.user, s.store}, s.env.data_dir());
    const Quiet quiet;
    for (int i = 0; i < 10; ++i) // warm-up: CA set-up, plugins
        qx.request(QStringLiteral("version_info"));
    std::vector<double> times;
    for (int i = 0; i < 200; ++i) {
        const auto start = Clock::now();
        const QVariant version = qx.request(QStringLiteral("version_info"));
        times.push_back(ms_since(start));
        if (version.toString().isEmpty())
            return -1;
    }
    return median(times);
}

double fetch_all_codes_ms(Services &s)
{
    for (const QString &market : {QStringLiteral("stock"), QStringLiteral("future"), QStringLiteral("foreign"),
                                  QStringLiteral("index")})
        s.data.set_codes(market, DataPeer::sample_codes(market, 5000));
    RequestLauncher qx(s.settings(), {s.user, s.store}, s.env.data_dir());
    const Quiet quiet;
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        const QVariant result = qx.request(QStringLiteral("fetch_all_codes"));
        times.push_back(ms_since(start));
        if (result.toString() != QStringLiteral("操作成功"))
            return -1;
    }
    return median(times);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Services services;
    const double roundtrip = request_roundtrip_ms(services);
    const double codes = fetch_all_codes_ms(services);
    bench::figure("request_roundtrip_ms", roundtrip, "ms");
    bench::figure("fetch_all_codes_4x5000_ms", codes, "ms");
    return 0;
}
