#pragma once

#include <memory>

#include <QString>

#include "demo-service/case_library.h"
#include "demo-service/update_offer.h"
#include "support/admin_peer.h"

namespace demo {

struct AdminOptions
{
    quint16 port = 8443;
    QString cert_path; // PEM; the build's test certificate for 127.0.0.1 by default
    QString key_path;
    QString client_version = QStringLiteral("2.5"); // newest version offered: the client's own
    QString username = QStringLiteral("13800000000"); // passes the login's phone-number test
    QString password = QStringLiteral("demo123456");
    DemoUser user;
    // What every heartbeat reports after the first: empty (nothing, the login stands),
    // "duplicate" (the account logged in elsewhere) or a message the reply carries with
    // code 500.
    QString heartbeat_status;
    // A package on offer: the version list names its version until it has been fetched.
    std::shared_ptr<const UpdateOffer> update;
    // The video every course plays (the build's demo video by default); unreadable: the
    // course addresses answer 404.
    QString course_video = testsupport::TestEnv::course_video();
    // A connection that sends no complete request head for this long is dropped.
    int idle_timeout_ms = 30000;
    // The port the client reaches this service on when it is not its own (a slow link in
    // front of it): course addresses use it, so videos come over that link too. 0: its own.
    quint16 public_port = 0;
};

// The administration service over HTTPS on loopback, base "/api/", with one demo account.
// It answers every path the client uses, in the shapes the client reads: login (a token),
// the user record, heartbeat, logout, the version list, password and avatar changes,
// uploads, teacher and student cases (posted ones join the lists) and the course lists;
// uploaded files, the case pictures and the course videos are served under "/profile/...". Calls other than
// login, logout and the files need a token from a login of this run (else 401). A malformed
// request gets 400, a wrong method 405, an unknown path 404; nothing is kept on disk.
// Bodies are bounded before they are read (16 MiB for the uploads, 1 MiB for the other
// POST and PUT routes, none elsewhere): a longer one is answered 413.
class AdminService final
{
public:
    AdminService(const AdminOptions &options, CaseLibrary library);
    ~AdminService();
    AdminService(const AdminService &) = delete;
    AdminService &operator=(const AdminService &) = delete;

    bool is_listening() const { return m_peer->is_listening(); }
    quint16 port() const { return m_peer->port(); }
    QString base_url() const { return m_peer->base_url(); }

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::unique_ptr<testsupport::AdminPeer> m_peer;
};

} // namespace demo
