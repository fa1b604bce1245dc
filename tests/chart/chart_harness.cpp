// A plain window with the chart card, for looking at the chart by hand or taking a picture
// of it. Without --feed it serves itself from an in-process demo feed; with --feed it talks
// to a real feed address (ws://host:port/ws). (Not "--name": the application takes that
// one for itself.)
//
//   chart_harness [--feed URL] [--user NAME] [--code CODE --symbol-name NAME --market MARKET]
//                 [--dark] [--screenshot FILE]
//
// With --screenshot the window is saved to FILE once the first history has been drawn, and
// the program ends. WebEngine refuses to run as root with its sandbox on: run it with
// QTWEBENGINE_DISABLE_SANDBOX=1 in that case; without a display, under xvfb-run.

#include <memory>

#include <QApplication>
#include <QCommandLineParser>
#include <QTemporaryDir>
#include <QTimer>

#include "chart/chart_interface.h"
#include "chart_harness_window.h"
#include "fluent/theme.h"
#include "support/feed_peer.h"

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption feed_opt(QStringLiteral("feed"), QStringLiteral("Feed address (default: a demo feed)."),
                                      QStringLiteral("url"));
    const QCommandLineOption user_opt(QStringLiteral("user"), QStringLiteral("User name sent to the feed."),
                                      QStringLiteral("name"), QStringLiteral("harness"));
    const QCommandLineOption code_opt(QStringLiteral("code"), QStringLiteral("Instrument code."),
                                      QStringLiteral("code"), QStringLiteral("600000"));
    const QCommandLineOption name_opt(QStringLiteral("symbol-name"), QStringLiteral("Instrument name."),
                                      QStringLiteral("name"), QStringLiteral("浦发银行"));
    const QCommandLineOption market_opt(QStringLiteral("market"), QStringLiteral("Market key."),
                                        QStringLiteral("market"), QStringLiteral("stock"));
    const QCommandLineOption dark_opt(QStringLiteral("dark"), QStringLiteral("Dark theme."));
    const QCommandLineOption shot_opt(QStringLiteral("screenshot"), QStringLiteral("Save a picture and quit."),
                                      QStringLiteral("file"));
    parser.addOptions({feed_opt, user_opt, code_opt, name_opt, market_opt, dark_opt, shot_opt});
    parser.process(app);

    QTemporaryDir data_dir;
    std::unique_ptr<testsupport::FeedPeer> peer;
    std::unique_ptr<chartharness::DemoFeed> demo;
    QString feed_url = parser.value(feed_opt);
    if (feed_url.isEmpty()) {
        peer = std::make_unique<testsupport::FeedPeer>();
        demo = std::make_unique<chartharness::DemoFeed>(*peer, 1000);
        feed_url = peer->url().toString();
    }

    chartharness::ChartEnv env(data_dir.path(), feed_url, parser.value(user_opt));
    env.add_watch(parser.value(code_opt), parser.value(name_opt), parser.value(market_opt));

    chartharness::ChartHarnessWindow window;
    if (parser.isSet(dark_opt))
        fluent::setTheme(fluent::Theme::Dark);
    window.resize(1200, 720);
    window.show();

    if (parser.isSet(shot_opt)) {
        const QString file = parser.value(shot_opt);
        QObject::connect(window.chart(), &ChartInterface::closeSplashSignal, &window, [&window, file] {
            // Let the page paint the batch before the picture is taken.
            QTimer::singleShot(1500, &window, [&window, file] {
                window.grab().save(file);
                QCoreApplication::quit();
            });
        });
    }
    return app.exec();
}
