#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QHash>
#include <QString>

class QWidget;

// The screens the harness can show. A screen adds itself with one source file under
// tests/harness/screens/ that registers a factory by name:
//
//   namespace {
//   const harness::ScreenRegistration reg({
//       QStringLiteral("board"), QStringLiteral("行情表 on the demo market"), harness::Stage::LoggedIn,
//       [](harness::World &world) { return std::make_unique<BoardInterface>(); },
//   });
//   }
namespace harness {

// What the harness has set up before it makes the screen.
enum class Stage {
    // The start-up's objects (cfg, DB, USER_INFO, QX, WS idle), nobody logged in.
    BeforeLogin,
    // As after a login on the demo service: the user record and the store bound to the
    // demo account, the feed connected, SYMBOL, T_SYMBOL, S_SYMBOL and signalBus installed.
    LoggedIn,
};

struct World
{
    QString admin_url;   // the demo administration service, ".../api/"
    QString data_url;    // the demo market-data server
    QString feed_url;    // the demo feed, "ws://…/ws"
    QString data_dir;    // the user's data folder (temporary)
    QString username;    // the demo account
    QString password;
    QHash<QString, QString> args; // --arg key=value pairs, for the screen to read
    // The first instrument of a demo market (code and name), for screens that open one.
    std::function<std::pair<QString, QString>(const QString &market)> first_instrument;
};

struct Screen
{
    QString name;
    QString summary;
    Stage stage = Stage::LoggedIn;
    // Makes the top-level widget; it is shown by the harness.
    std::function<std::unique_ptr<QWidget>(World &world)> make;
    // Calls `ready` once the screen has drawn what a picture should show; by default the
    // harness waits half a second.
    std::function<void(QWidget &widget, std::function<void()> ready)> when_ready;
};

class ScreenRegistration
{
public:
    explicit ScreenRegistration(Screen screen);
};

// Every registered screen, by name.
const std::vector<Screen> &screens();
const Screen *find_screen(const QString &name);

} // namespace harness
