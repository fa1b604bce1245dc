#include "app/startup.h"

#include <cstdio>

#include <QApplication>
#include <QWidget>

#include "core/config.h"
#include "core/logger.h"
#include "backend/request_launcher.h"
#include "core/resources.h"
#include "feed/ws_main.h"
#include "login/login_window.h"
#include "platform/platform.h"
#include "store/db_main.h"
#include "store/user_info.h"

Startup::Startup() = default;

Startup::~Startup() = default;

void apply_scale_setting(const QVariant &dpi_scale)
{
    if (dpi_scale.typeId() == QMetaType::QString && dpi_scale.toString() == QStringLiteral("Auto")) {
        // Qt 6 always scales for high DPI; AA_EnableHighDpiScaling is a no-op there and
        // is left out. PassThrough keeps fractional factors such as 1.25 exact.
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
        return;
    }
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_SCALE_FACTOR", QByteArray::number(dpi_scale.toDouble(), 'g', QLocale::FloatingPointShortest));
}

bool Startup::prepare(QString *error)
{
    // Before any thread starts: course videos play on Qt Multimedia's ffmpeg back end.
    platform::use_ffmpeg_media_backend();
    // Before any thread starts, too: a few heap arenas for this process and the web
    // engine's processes, which start later and take the limit from the environment.
    platform::limit_heap_arenas();

    // 1. Settings: making the items creates the default data folder; loading binds
    //    the settings file and creates the folder it names.
    Config &config = m_settings.install(std::make_unique<Config>());
    config.load(CONFIG_PATH());
    reached(Step::Config);

    // 2. The day's log file in the data folder.
    if (!logger::setup(cfg().get(cfg().downloadFolder).toString(), error))
        return false;
    reached(Step::Logging);

    // 3. The local store: its opener thread opens "config/data.db" in the data folder;
    //    start-up does not wait for it (operations do, briefly, when they come early).
    DBMain &db = m_services.install(std::make_unique<DBMain>(cfg().get(cfg().downloadFolder).toString()),
                                    [](DBMain &d) { d.stop_db(); });
    reached(Step::Store);

    // 4. The user record, empty until a login attempt.
    UserInfo &user = m_services.install(std::make_unique<UserInfo>());
    reached(Step::UserRecord);

    // 5. The backend request service: an empty table of requests, no thread yet.
    //    The images folder follows the settings' download folder.
    m_services.install(std::make_unique<RequestLauncher>(BackendSettings::from_build(), RequestServices{user, db},
                                                         [] { return cfg().get(cfg().downloadFolder).toString(); }),
                       [](RequestLauncher &qx) { qx.stop(); });
    reached(Step::RequestService);

    // 6. The live feed, idle: no thread and no connection until a login succeeds.
    m_services.install(std::make_unique<WSMain>(), [](WSMain &ws) {
        ws.stop();
        ws.wait();
    });
    reached(Step::Feed);

    // 7. The resource bundle, before anything names an icon or image.
    register_resources();
    reached(Step::Resources);

    // 8. The web engine shares OpenGL contexts with the widgets; this must be set before
    //    the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    reached(Step::WebEngine);

    // 9. Display scale, read once: a change in the settings takes effect at the next start.
    apply_scale_setting(cfg().get(cfg().dpiScale));
    reached(Step::Scale);

    // 10. Qt 6 always uses high-DPI pixmaps; AA_UseHighDpiPixmaps is a no-op there and
    //     is left out.
    reached(Step::HighDpiPixmaps);
    return true;
}

QApplication &Startup::create_application(int &argc, char **argv)
{
    m_app = std::make_unique<QApplication>(argc, argv);
    reached(Step::Application);
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    reached(Step::NativeSiblings);
    return *m_app;
}

QWidget &Startup::show_first_window()
{
    m_window = std::make_unique<LoginWindow>();
    m_window->show();
    reached(Step::LoginWindow);
    return *m_window;
}

void Startup::reached(Step step)
{
    m_trace << step;
    if (m_observer)
        m_observer(step);
}

int Startup::run(int &argc, char **argv)
{
    QString error;
    if (!prepare(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    create_application(argc, argv);
    show_first_window();
    reached(Step::EventLoop);
    return QApplication::exec();
}
