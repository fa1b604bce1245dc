/*
 * Redirects the process's home, config folder and base path into one temporary directory, and puts
 * the environment back on destruction. The instance getters derive their paths from that
 * directory; the static ones use build macros. These settings are process-wide, so construct the
 * object before running code that reads them.
 */
#include "support/test_env.h"

#include <QDir>

#include "core/config.h"

namespace testsupport {

TestEnv::TestEnv()
    : m_old_home(qgetenv("HOME"))
    , m_old_config_home(qgetenv("XDG_CONFIG_HOME"))
{
    QDir().mkpath(home());
    QDir().mkpath(base_path());
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home() + QStringLiteral("/.config")));
    set_base_path(base_path());
}

TestEnv::~TestEnv()
{
    // Runs before m_dir is destroyed, so the variables stop pointing at the folder before it is
    // removed.
    qputenv("HOME", m_old_home);
    // A null value means the variable was unset, which differs from set but empty.
    if (m_old_config_home.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_old_config_home);
    set_base_path(QString());
}

QString TestEnv::root() const
{
    return m_dir.path();
}

QString TestEnv::home() const
{
    return m_dir.path() + QStringLiteral("/home");
}

QString TestEnv::base_path() const
{
    return m_dir.path() + QStringLiteral("/app");
}

QString TestEnv::data_dir() const
{
    // Only builds the path; the constructor creates home() but not this folder.
    return home() + QStringLiteral("/Documents/vorn");
}

QString TestEnv::config_path() const
{
    return base_path() + QStringLiteral("/config/system.json");
}

QString TestEnv::cert_dir()
{
    return QStringLiteral(VORN_TEST_CERT_DIR);
}

QString TestEnv::ca_cert()
{
    return cert_dir() + QStringLiteral("/ca.pem");
}

QString TestEnv::server_cert()
{
    return cert_dir() + QStringLiteral("/server.pem");
}

QString TestEnv::server_key()
{
    return cert_dir() + QStringLiteral("/server.key");
}

QString TestEnv::course_video()
{
    return QStringLiteral(VORN_TEST_MEDIA_DIR "/course.mp4");
}

QString TestEnv::ffmpeg_program()
{
    return QStringLiteral(VORN_FFMPEG);
}

} // namespace testsupport
