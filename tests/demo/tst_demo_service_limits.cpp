// The demo service program under hostile load from the local network: idle and half-sent
// connections are dropped (a feed connection is not), a low open-file limit neither stops
// it answering nor makes it spin, and bodies over their bound are refused with 413 before
// they are read, so they cost no memory.

#include <functional>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

#include "support/test_env.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The service is built with the sanitizers too: their allocator keeps freed memory in
// quarantine, and their checks need a free descriptor (a pipe) to read memory, so they
// report a fault wherever the process has none left.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The demo service as its own process on ports of the system's choosing.
class ServiceProcess
{
public:
    // soft_files > 0: started under that soft open-file limit and hard_files as the hard one.
    bool start(const QStringList &arguments, rlim_t soft_files = 0, rlim_t hard_files = 0)
    {
        if (soft_files > 0) {
            m_process.setChildProcessModifier([soft_files, hard_files] {
                const rlimit limit{soft_files, hard_files};
                setrlimit(RLIMIT_NOFILE, &limit);
            });
        }
        m_process.start(QStringLiteral(VORN_DEMO_SERVICE),
                        QStringList{QStringLiteral("--admin-port"), QStringLiteral("0"), QStringLiteral("--data-port"),
                                    QStringLiteral("0")}
                            + arguments);
        if (!m_process.waitForStarted(10000))
            return false;
        // The service prints the addresses it serves once it listens.
        QByteArray out;
        while (out.count('\n') < 3) {
            if (!m_process.waitForReadyRead(20000))
                return false;
            out += m_process.readAllStandardOutput();
        }
        for (const QByteArray &line : out.split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 2)
                (words[0] == "admin" ? admin : words[0] == "data" ? data : feed) = QUrl(QString::fromUtf8(words[1]));
        }
        return admin.isValid() && data.isValid() && feed.isValid();
    }

    ~ServiceProcess()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool running() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }

    // CPU time (user and system) used so far, in ms.
    qint64 cpu_ms() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = stat.readAll();
        // After "pid (name) ": state is the first field, utime the 12th, stime the 13th.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return -1;
        return (fields[11].toLongLong() + fields[12].toLongLong()) * 1000 / sysconf(_SC_CLK_TCK);
    }

    // A line of /proc/<pid>/status in kB ("VmRSS", "VmHWM").
    qint64 status_kb(const QByteArray &name) const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith(name + ':'))
                return line.mid(name.size() + 1).trimmed().split(' ').first().toLongLong();
        }
        return -1;
    }

    qsizetype open_descriptors() const
    {
        return QDir(QStringLiteral("/proc/%1/fd").arg(pid())).entryList(QDir::Files | QDir::System).size();
    }

    QUrl admin; // https://127.0.0.1:<port>/api/
    QUrl data;  // http://127.0.0.1:<port>/
    QUrl feed;  // ws://127.0.0.1:<port>/ws

private:
    QProcess m_process;
};

QSslConfiguration trusting_the_test_ca()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(testsupport::TestEnv::ca_cert());
    return tls;
}

// The demo login's answer: its "msg", or "" when none came within the wait.
QString log_in(const QUrl &admin, int timeout_ms)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(admin.resolved(QUrl(QStringLiteral("login"))));
    request.setSslConfiguration(trusting_the_test_ca());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(timeout_ms);
    std::unique_ptr<QNetworkReply> reply(
        manager.post(request, QByteArrayLiteral(R"({"username": "13800000000", "password": "demo123456"})")));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    if (!done.wait(timeout_ms + 5000))
        return {};
    return QJsonDocument::fromJson(reply->readAll()).object().value(QLatin1String("msg")).toString();
}

// A socket to the service's port of `url`, TLS set up for https.
std::unique_ptr<QTcpSocket> open_socket(const QUrl &url)
{
    if (url.scheme() == QLatin1String("https")) {
        auto socket = std::make_unique<QSslSocket>();
        socket->setSslConfiguration(trusting_the_test_ca());
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(url.port()));
        return socket->waitForEncrypted(10000) ? std::move(socket) : nullptr;
    }
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(url.port()));
    return socket->waitForConnected(10000) ? std::move(socket) : nullptr;
}

// Sends `method url` with a body of body_bytes (declared by Content-Length, or in chunks),
// writing the body only while the socket takes it and no answer has come; returns the
// answer's status line ("" when none came).
QByteArray send_body(const QUrl &url, const QByteArray &method, qint64 body_bytes, bool chunked, bool write_body)
{
    const std::unique_ptr<QTcpSocket> socket = open_socket(url);
    if (!socket)
        return {};
    socket->write(method + ' ' + url.path(QUrl::FullyEncoded).toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                  + "Content-Type: application/octet-stream\r\n"
                  + (chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                             : "Content-Length: " + QByteArray::number(body_bytes) + "\r\n")
                  + "\r\n");
    const QByteArray piece(256 << 10, 'x');
    qint64 sent = 0;
    QByteArray answer;
    QEventLoop loop;
    const auto feed = [&] {
        while (write_body && sent < body_bytes && socket->bytesToWrite() < (2 << 20) && answer.isEmpty()) {
            const QByteArray bytes = piece.left(qsizetype(std::min<qint64>(piece.size(), body_bytes - sent)));
            socket->write(chunked ? QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n" : bytes);
            sent += bytes.size();
            if (chunked && sent == body_bytes)
                socket->write("0\r\n\r\n");
        }
    };
    QObject::connect(socket.get(), &QIODevice::bytesWritten, &loop, feed);
    QObject::connect(socket.get(), &QIODevice::readyRead, &loop, [&] {
        answer += socket->readAll();
        if (answer.contains("\r\n"))
            loop.quit();
    });
    QObject::connect(socket.get(), &QAbstractSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    feed();
    loop.exec();
    return answer.left(answer.indexOf("\r\n"));
}

// A TCP connection that is opened and never used; closed when the object goes.
struct SilentConnection
{
    explicit SilentConnection(quint16 port)
        : fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0)
            return;
        // One at a time, so that the system's queue of connections not yet accepted
        // overflows only once the service stops accepting; past that, the connection
        // completes (or not) in the background.
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            pollfd wait{fd, POLLOUT, 0};
            ::poll(&wait, 1, 200);
        }
    }
    ~SilentConnection()
    {
        if (fd >= 0)
            ::close(fd);
    }
    SilentConnection(const SilentConnection &) = delete;
    SilentConnection &operator=(const SilentConnection &) = delete;

    int fd;
};

} // namespace

class TestDemoServiceLimits : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<testsupport::TestEnv> m_env;
    std::unique_ptr<ServiceProcess> m_bodies; // one for all body rows: its memory peak covers them all

private slots:
    void initTestCase() { m_env = std::make_unique<testsupport::TestEnv>(); }
    void cleanupTestCase() { m_bodies.reset(); }

    // Silent, half-sent and answered connections go after the time-out on both ports; a
    // feed connection opened before them all stays and is served.
    void idle_connections_dropped()
    {
        ServiceProcess service;
        QVERIFY(service.start({QStringLiteral("--idle-timeout-ms"), QStringLiteral("1000")}));

        QWebSocket feed;
        QSignalSpy feed_open(&feed, &QWebSocket::connected);
        QSignalSpy feed_text(&feed, &QWebSocket::textMessageReceived);
        feed.open(service.feed);
        QVERIFY(feed_open.wait(10000));

        struct Case
        {
            const char *name;
            QUrl url;
            QByteArray send;
        };
        const QByteArray request = "GET /search?keyword=au HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        const QList<Case> cases{
            {"plain, silent", service.data, {}},
            {"TLS, silent", service.admin, {}},
            {"plain, half a head", service.data, "GET /search?keyword=au HTTP/1.1\r\nHost: 12"},
            {"TLS, half a head", service.admin, "GET /api/getInfo HTTP/1.1\r\n"},
            {"plain, after an answer", service.data, request},
            {"TLS, after an answer", service.admin, "GET /api/getInfo HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
        };
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        std::vector<std::unique_ptr<QSignalSpy>> closed;
        for (const Case &c : cases) {
            sockets.push_back(open_socket(c.url));
            QVERIFY2(sockets.back(), c.name);
            closed.push_back(std::make_unique<QSignalSpy>(sockets.back().get(), &QAbstractSocket::disconnected));
            sockets.back()->write(c.send);
        }
        for (qsizetype i = 0; i < cases.size(); ++i) {
            QTRY_VERIFY2_WITH_TIMEOUT(!closed[size_t(i)]->isEmpty(), cases[i].name, 30000);
            if (cases[i].send.endsWith("\r\n\r\n"))
                QVERIFY2(sockets[size_t(i)]->readAll().startsWith("HTTP/1.1 "), cases[i].name);
        }

        QCOMPARE(feed.state(), QAbstractSocket::ConnectedState);
        feed.sendTextMessage(QStringLiteral("ping"));
        QVERIFY(feed_text.wait(10000));
        QCOMPARE(log_in(service.admin, 10000), QStringLiteral("操作成功"));
    }

    // 300 idle connections on the data port: with room under the hard limit the service
    // takes them all; without, it stops accepting for a moment rather than spin, and takes
    // connections again once descriptors are free. Either way it stays idle while they
    // wait, and a login is answered.
    void descriptor_limit_data()
    {
        QTest::addColumn<bool>("raise");
        QTest::newRow("hard limit above the soft one") << true;
        QTest::newRow("hard limit reached") << false;
    }
    void descriptor_limit()
    {
        QFETCH(bool, raise);
        if (kSanitized && !raise)
            QSKIP("the sanitizers cannot run out of descriptors");
        constexpr int kConnections = 300;
        rlimit own{};
        QVERIFY(getrlimit(RLIMIT_NOFILE, &own) == 0);
        if (own.rlim_max < 1024)
            QSKIP("the hard open-file limit here is too low to run this");
        if (own.rlim_cur < 1024) {
            own.rlim_cur = own.rlim_max;
            QVERIFY(setrlimit(RLIMIT_NOFILE, &own) == 0);
        }

        ServiceProcess service;
        // Far longer than the test: no connection goes for being idle.
        QVERIFY(service.start({QStringLiteral("--idle-timeout-ms"), QStringLiteral("600000")}, 256,
                              raise ? own.rlim_max : 256));
        std::vector<std::unique_ptr<SilentConnection>> idle;
        for (int i = 0; i < kConnections; ++i) {
            idle.push_back(std::make_unique<SilentConnection>(quint16(service.data.port())));
            QVERIFY(idle.back()->fd >= 0);
        }
        // All of them taken, or the limit reached.
        QTRY_VERIFY_WITH_TIMEOUT(service.open_descriptors() >= (raise ? kConnections : 250), 30000);

        const qint64 cpu_before = service.cpu_ms();
        QTest::qWait(2000);
        const qint64 cpu_used = service.cpu_ms() - cpu_before;
        QVERIFY2(cpu_used < 1000, qPrintable(QStringLiteral("%1 ms of CPU in 2 s").arg(cpu_used)));

        if (!raise)
            idle.clear(); // their descriptors come free in the service
        QCOMPARE(log_in(service.admin, 60000), QStringLiteral("操作成功"));
        QVERIFY(service.running());
    }

    // Bodies over their bound are answered 413 before they are read; the service's memory
    // stays far below the body's size, and it serves on.
    void oversized_bodies_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("write_body");

        QTest::newRow("upload, declared") << true << QByteArray("POST") << "common/upload" << false << true;
        QTest::newRow("upload, chunked") << true << QByteArray("POST") << "common/upload" << true << true;
        QTest::newRow("login, chunked") << true << QByteArray("POST") << "login" << true << true;
        QTest::newRow("GET route, declared") << true << QByteArray("POST") << "getInfo" << false << true;
        QTest::newRow("data server, declared") << false << QByteArray("POST") << "search" << false << true;
        // Answered without waiting for a body that never comes.
        QTest::newRow("no body taken, none sent") << true << QByteArray("GET") << "getInfo" << false << false;
        QTest::newRow("data server, none sent") << false << QByteArray("GET") << "market_codes" << false << false;
    }
    void oversized_bodies()
    {
        QFETCH(bool, admin);
        QFETCH(QByteArray, method);
        QFETCH(QString, route);
        QFETCH(bool, chunked);
        QFETCH(bool, write_body);
        if (!m_bodies) {
            m_bodies = std::make_unique<ServiceProcess>();
            QVERIFY(m_bodies->start({}));
        }
        const ServiceProcess &service = *m_bodies;

        const QUrl base = admin ? service.admin : service.data;
        const qint64 body_bytes = write_body ? 200LL << 20 : 4096;
        QCOMPARE(send_body(base.resolved(QUrl(route)), method, body_bytes, chunked, write_body).left(12),
                 QByteArray("HTTP/1.1 413"));
        const qint64 peak_kb = service.status_kb("VmHWM");
        if (!kSanitized)
            QVERIFY2(peak_kb > 0 && peak_kb < 150 * 1024, qPrintable(QStringLiteral("peak resident %1 kB").arg(peak_kb)));
        QCOMPARE(log_in(service.admin, 10000), QStringLiteral("操作成功"));
    }
};

QTEST_GUILESS_MAIN(TestDemoServiceLimits)
#include "tst_demo_service_limits.moc"
