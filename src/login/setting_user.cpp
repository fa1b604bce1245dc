#include "login/setting_user.h"

#include <optional>

#include <QDate>
#include <QDateTime>

#include "backend/request_launcher.h"
#include "store/db_main.h"

namespace {

const QString kOk = QStringLiteral("操作成功");

} // namespace

SettingUser::SettingUser(const QString &username, const QString &password, QObject *parent)
    : QThread(parent)
    , m_username(username)
    , m_password(password)
{
    setObjectName(QStringLiteral("login"));
    DB().init_db(m_username);
    QX().request(QStringLiteral("init"), {m_username, m_password});
}

SettingUser::~SettingUser()
{
    // The owner waits for the thread before it lets go of the worker; this only guards
    // against destroying a running thread, which Qt does not survive.
    stop();
    wait();
}

void SettingUser::stop()
{
    m_running.store(false);
    quit();
}

void SettingUser::report(const QString &text)
{
    if (m_running.load())
        emit finished(text);
}

QString SettingUser::request_text(const QString &operation)
{
    return QX().request(operation).toString();
}

void SettingUser::log_out()
{
    // Its own failure changes nothing in the report.
    if (m_running.load())
        QX().request(QStringLiteral("logout"));
}

void SettingUser::run()
{
    if (!m_running.load())
        return;
    if (!log_in())
        return;

    switch (refresh_code_lists()) {
    case Step::Next:
        break;
    case Step::Ended:
        return;
    case Step::Failed:
        // The store could not say what it holds: the report first, then the logout.
        report(login::kCodesWriteFailed);
        log_out();
        return;
    }
    if (!check_tables())
        return;

    // The user record, the first heartbeat, the version: each failure is reported as
    // it came; the account stays logged in (the main window's heartbeat takes over).
    for (const char *operation : {"user_info", "heartbeat"}) {
        if (!m_running.load())
            return;
        const QString text = request_text(QString::fromLatin1(operation));
        if (text != kOk) {
            report(text);
            return;
        }
    }
    if (!m_running.load())
        return;
    const QString version = request_text(QStringLiteral("version_info"));
    if (version == QStringLiteral("网络连接失败")) {
        report(version);
        return;
    }
    report(version != login::VERSION ? login::kUpdate : login::kLoginOk);
}

bool SettingUser::log_in()
{
    // Unreachable backend: no text at all, reported as the empty text.
    const QString text = request_text(QStringLiteral("login"));
    if (text != kOk) {
        report(text);
        return false;
    }
    return true;
}

SettingUser::Step SettingUser::refresh_code_lists()
{
    if (!m_running.load())
        return Step::Ended;
    const std::optional<StoreRecord> row = DB().query_current_user();
    if (!row)
        return Step::Failed;

    bool download = row->empty();
    if (!download) {
        // The date of the user's last stored record; a refresh once per local calendar
        // day (a date in the future, after a clock was set back, differs too).
        const QVariant stored = row->value(QStringLiteral("update_time"));
        const QDateTime when = QDateTime::fromString(stored.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (stored.typeId() != QMetaType::QString || !when.isValid())
            return Step::Failed;
        download = when.date() != QDate::currentDate();
    }
    const auto fetch = [this] {
        const QString text = request_text(QStringLiteral("fetch_all_codes"));
        if (text == kOk)
            return true;
        log_out();
        report(text);
        return false;
    };
    if (download && (!m_running.load() || !fetch()))
        return Step::Ended;

    if (!m_running.load())
        return Step::Ended;
    const std::optional<QString> tables = DB().tables_exist();
    if (!tables)
        return Step::Failed;
    if (*tables != QStringLiteral("ok") && (!m_running.load() || !fetch()))
        return Step::Ended;
    return m_running.load() ? Step::Next : Step::Ended;
}

bool SettingUser::check_tables()
{
    // Outside the guarded step: incomplete tables are reported without a logout. A store
    // that cannot answer reports the same text, so the attempt still ends.
    if (!m_running.load())
        return false;
    const std::optional<QString> tables = DB().tables_exist();
    if (!tables || *tables != QStringLiteral("ok")) {
        report(tables.value_or(login::kCodesUpdateFailed));
        return false;
    }
    return true;
}
