// demo-service: the two remote services of the client, on this machine, for trying the
// program end to end. scripts/run starts it before the client and stops it afterwards.

#include <cstdio>
#include <memory>
#include <optional>

#include <malloc.h>
#include <sys/resource.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "demo-service/admin_service.h"
#include "demo-service/case_library.h"
#include "demo-service/data_service.h"
#include "demo-service/demo_log.h"
#include "demo-service/market_model.h"
#include "support/slow_link_relay.h"
#include "support/test_env.h"

namespace {

// Gives no value for text that is not a whole number, for a negative one and for anything above
// 65535. Zero is accepted and means that the system picks the port.
std::optional<quint16> port_option(const QCommandLineParser &parser, const QString &name)
{
    bool ok = false;
    const uint port = parser.value(name).toUInt(&ok);
    if (!ok || port > 65535)
        return std::nullopt;
    return quint16(port);
}

// Returns the exit status 2, so that main can report a problem and leave in one statement.
int fail(const QString &text)
{
    std::fprintf(stderr, "demo-service: %s\n", text.toLocal8Bit().constData());
    return 2;
}

// Every connection holds a descriptor, and a common soft limit (1024) is soon reached on
// a busy local network; the hard limit is ours to take.
void raise_open_file_limit()
{
    // Nothing here is fatal: if the limit cannot be read or is already at its maximum, the program
    // carries on with what it has, and a refused raise is only reported.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
        std::perror("demo-service: cannot raise the open-file limit");
}

} // namespace

// Checks the options before it builds anything, then makes the model, the case library, the
// services and the optional relays, prints the addresses and enters the event loop. Each stage
// needs the one before it: the library is drawn from the model, and a relay needs the port its
// service really got.
int main(int argc, char *argv[])
{
    // Done first, before any socket is opened.
    raise_open_file_limit();
    // Large buffers (a request body, an upload) are mapped on their own and so given back
    // to the system when freed, rather than kept in the heap after a burst.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("demo-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves the client's two remote services on 127.0.0.1 for a local demo:\n"
        "  the administration service over HTTPS (demo account: 13800000000 / demo123456),\n"
        "  the market-data server (code lists, search) and its feed at /ws.\n"
        "Prices and bars come from a random walk seeded by --seed. Port 0 lets the system\n"
        "choose; the addresses in use are printed on standard output, one per line:\n"
        "  admin https://127.0.0.1:<port>/api/\n  data http://127.0.0.1:<port>/\n  feed ws://127.0.0.1:<port>/ws"));
    parser.addHelpOption();
    // Defaults are given as text and go through the same parsing and range checks as values typed
    // by the user.
    const QCommandLineOption admin_port({QStringLiteral("admin-port")}, QStringLiteral("HTTPS port of the administration service."),
                                        QStringLiteral("port"), QStringLiteral("8443"));
    const QCommandLineOption data_port({QStringLiteral("data-port")}, QStringLiteral("HTTP and WebSocket port of the data server."),
                                       QStringLiteral("port"), QStringLiteral("9091"));
    const QCommandLineOption seed({QStringLiteral("seed")}, QStringLiteral("Seed of the instruments, prices and bars."),
                                  QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption cert({QStringLiteral("cert")}, QStringLiteral("Server certificate (PEM) for 127.0.0.1."),
                                  QStringLiteral("file"), testsupport::TestEnv::server_cert());
    const QCommandLineOption key({QStringLiteral("key")}, QStringLiteral("Private key (PEM) of the certificate."),
                                 QStringLiteral("file"), testsupport::TestEnv::server_key());
    const QCommandLineOption version({QStringLiteral("client-version")},
                                     QStringLiteral("Newest version in the version list (the client's own: no update)."),
                                     QStringLiteral("text"), QStringLiteral("2.5"));
    // This option has no default, so isSet below tells whether an update is to be offered at all.
    const QCommandLineOption update_package({QStringLiteral("update-package")},
                                            QStringLiteral("A signed update package (its signature beside it, <file>.sig) to serve at\n"
                                                           "/updaterdist.zip on the data port; a newer version is listed until it is fetched."),
                                            QStringLiteral("file"));
    const QCommandLineOption latency({QStringLiteral("latency-ms")},
                                     QStringLiteral("Round trip, in ms, of a slow link put in front of both services "
                                                    "(0: none)."),
                                     QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption bandwidth({QStringLiteral("bandwidth-kbit")},
                                       QStringLiteral("Speed, in kbit/s each way, of the slow link put in front of both "
                                                      "services (0: no limit)."),
                                       QStringLiteral("kbit"), QStringLiteral("0"));
    const QCommandLineOption heartbeat_status({QStringLiteral("heartbeat-status")},
                                              QStringLiteral("What the heartbeats after the login's own report: \"duplicate\" (the account\n"
                                                             "logged in elsewhere) or a message sent with code 500. Unset: nothing."),
                                              QStringLiteral("text"));
    const QCommandLineOption idle_timeout({QStringLiteral("idle-timeout-ms")},
                                          QStringLiteral("How long a connection may go without sending a complete request (ms)."),
                                          QStringLiteral("ms"), QStringLiteral("30000"));
    // An option declared above but left out of this list would be rejected as unknown.
    parser.addOptions({admin_port, data_port, seed, cert, key, version, update_package, latency, bandwidth, heartbeat_status, idle_timeout});
    // Handles --help and unknown options by ending the process itself, so the code below runs only
    // with options that were understood.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument %1 (see --help)").arg(parser.positionalArguments().first()));

    const std::optional<quint16> admin = port_option(parser, QStringLiteral("admin-port"));
    const std::optional<quint16> data = port_option(parser, QStringLiteral("data-port"));
    if (!admin || !data)
        return fail(QStringLiteral("a port is a number from 0 to 65535"));
    bool latency_ok = false;
    // The conversion fails on fractions and trailing text, so 20ms or 1.5 is refused along with
    // numbers out of range. The other numeric options are read the same way.
    const int latency_ms = parser.value(latency).toInt(&latency_ok);
    if (!latency_ok || latency_ms < 0 || latency_ms > 60000)
        return fail(QStringLiteral("--latency-ms takes a whole number from 0 to 60000"));
    bool idle_ok = false;
    const int idle_timeout_ms = parser.value(idle_timeout).toInt(&idle_ok);
    if (!idle_ok || idle_timeout_ms < 100 || idle_timeout_ms > 3600000)
        return fail(QStringLiteral("--idle-timeout-ms takes a whole number from 100 to 3600000"));
    bool bandwidth_ok = false;
    const qint64 bandwidth_kbit = parser.value(bandwidth).toLongLong(&bandwidth_ok);
    if (!bandwidth_ok || bandwidth_kbit < 0 || bandwidth_kbit > 100'000'000)
        return fail(QStringLiteral("--bandwidth-kbit takes a whole number from 0 to 100000000"));
    // One kbit is 1000 bits or 125 bytes, so 8000 kbit/s becomes 1,000,000 bytes per second and
    // even 1 kbit/s stays above zero. The largest value allowed gives 10^11 before the division,
    // which needs the 64-bit type.
    const qint64 link_bytes_per_second = bandwidth_kbit * 1000 / 8;
    // Either setting alone is enough to put the relays in place; the one left at 0 is passed on to
    // them as 0.
    const bool slow_link = latency_ms > 0 || link_bytes_per_second > 0;
    bool seed_ok = false;
    const quint64 seed_value = parser.value(seed).toULongLong(&seed_ok);
    if (!seed_ok)
        return fail(QStringLiteral("--seed takes a whole number"));
    // Only readability is tested here, to give a helpful message early. Whether the files hold a
    // usable certificate and key shows when the HTTPS service starts.
    for (const QString &file : {parser.value(cert), parser.value(key)}) {
        if (!QFileInfo(file).isReadable())
            return fail(QStringLiteral("cannot read %1 (build the test_certs target first)").arg(file));
    }

    // Stays null without --update-package. Both services receive the same object, so they work
    // from one shared state of the offer.
    std::shared_ptr<demo::UpdateOffer> update;
    if (parser.isSet(update_package)) {
        QFile package(parser.value(update_package));
        QFile signature(parser.value(update_package) + QStringLiteral(".sig"));
        // Both files must open before the offer is created, so a package without its signature is
        // never offered. The contents are read once into memory, and later changes to the files
        // have no effect.
        if (!package.open(QIODevice::ReadOnly) || !signature.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1 and its .sig (build the demo_update_package target first)")
                            .arg(parser.value(update_package)));
        update = std::make_shared<demo::UpdateOffer>();
        update->package = package.readAll();
        update->signature = signature.readAll();
    }

    // The model and the case library get this one moment, so their times start from the same
    // point.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    demo::MarketModel model(seed_value, now);
    demo::AdminOptions options;
    // Behind a slow link the services listen on ports of the system's choosing and the relays
    // take the ports asked for.
    options.port = slow_link ? 0 : *admin;
    // Tells the administration service which port its clients will use when that differs from the
    // one it listens on; 0 means there is no such difference.
    options.public_port = slow_link ? *admin : 0;
    options.cert_path = parser.value(cert);
    options.key_path = parser.value(key);
    options.client_version = parser.value(version);
    options.update = update;
    options.heartbeat_status = parser.value(heartbeat_status);
    options.idle_timeout_ms = idle_timeout_ms;
    options.user = {QStringLiteral("13800000000"), QStringLiteral("演示用户"), QStringLiteral("普通角色"),
                    QStringLiteral("体验中心")};
    demo::CaseLibrary library = demo::make_case_library(model, now, options.user);

    // The library is moved in and must not be used below this line.
    demo::AdminService admin_service(options, std::move(library));
    if (!admin_service.is_listening())
        return fail(QStringLiteral("cannot serve HTTPS on 127.0.0.1:%1 (port in use, or a bad certificate)").arg(*admin));
    // Takes the model that the library was drawn from. The model is declared before both services,
    // so it is destroyed after them.
    demo::DataService data_service(model, slow_link ? 0 : *data, update, idle_timeout_ms);
    if (!data_service.is_listening())
        return fail(QStringLiteral("cannot listen on 127.0.0.1:%1 (port in use?)").arg(*data));
    quint16 admin_public = admin_service.port();
    quint16 data_public = data_service.port();
    // Declared outside the branch so that the relays live as long as main; inside it they would
    // close again before the event loop starts.
    std::unique_ptr<testsupport::SlowLinkRelay> admin_relay;
    std::unique_ptr<testsupport::SlowLinkRelay> data_relay;
    if (slow_link) {
        // The first argument is the port the service really got, known only now that it is
        // listening; the relay itself takes the port the user asked for.
        admin_relay = std::make_unique<testsupport::SlowLinkRelay>(admin_service.port(), latency_ms, *admin,
                                                                   link_bytes_per_second);
        if (!admin_relay->is_listening())
            return fail(QStringLiteral("cannot listen on 127.0.0.1:%1 (port in use?)").arg(*admin));
        data_relay = std::make_unique<testsupport::SlowLinkRelay>(data_service.port(), latency_ms, *data,
                                                                  link_bytes_per_second);
        if (!data_relay->is_listening())
            return fail(QStringLiteral("cannot listen on 127.0.0.1:%1 (port in use?)").arg(*data));
        admin_public = admin_relay->port();
        data_public = data_relay->port();
    }
    // Swaps the port inside an address. Matching the colon and the slash as well keeps the digits
    // from being replaced elsewhere: from 40123 to 8443, ":40123/" becomes ":8443/". Without a
    // slow link both ports are equal and the address stays as it is.
    const auto public_url = [](QString url, quint16 from, quint16 to) {
        return url.replace(QStringLiteral(":%1/").arg(from), QStringLiteral(":%1/").arg(to));
    };
    const QString admin_url = public_url(admin_service.base_url(), admin_service.port(), admin_public);
    const QString data_url = public_url(data_service.base_url(), data_service.port(), data_public);
    const QString feed_url = public_url(data_service.feed_url(), data_service.port(), data_public);

    // A script can read these three lines to learn the ports, so their order and form have to stay
    // as the help text gives them.
    std::printf("admin %s\ndata %s\nfeed %s\n", admin_url.toUtf8().constData(), data_url.toUtf8().constData(),
                feed_url.toUtf8().constData());
    // Standard output is buffered in full when it goes to a pipe, and the event loop below does
    // not return for as long as the services run; without the flush a waiting reader would not see
    // the addresses.
    std::fflush(stdout);
    int instruments = 0;
    for (const QString &market : demo::MarketModel::markets())
        instruments += int(model.instruments(market).size());
    // The last argument is empty without a slow link. With one it gives the round trip, and the
    // speed only if that is limited, in kbit/s as it was asked for.
    demo::log_line(QStringLiteral("demo-service: seed %1, %2 instruments, account \"%3\"; admin on %4, data and feed on %5%6")
                       .arg(seed_value)
                       .arg(instruments)
                       .arg(options.username)
                       .arg(admin_public)
                       .arg(data_public)
                       .arg(slow_link ? QStringLiteral(", behind a %1 ms round-trip link%2")
                                            .arg(latency_ms)
                                            .arg(link_bytes_per_second > 0
                                                     ? QStringLiteral(" of %1 kbit/s").arg(bandwidth_kbit)
                                                     : QString())
                                      : QString()));
    // After the loop ends, the locals go in reverse order: relays, then services, then the model
    // they draw on.
    return QCoreApplication::exec();
}
