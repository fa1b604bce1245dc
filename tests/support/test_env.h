#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A private home folder and program folder for one test program: HOME (and the user
// config folder) point into a temporary folder (so the default data folder, Documents/vorn, lands there) and
// BASE_PATH is that folder's "app". Everything is removed when the object goes.
class TestEnv
{
public:
    TestEnv();
    ~TestEnv();
    TestEnv(const TestEnv &) = delete;
    TestEnv &operator=(const TestEnv &) = delete;

    QString root() const;
    QString home() const;       // the temporary HOME
    QString base_path() const;  // the temporary BASE_PATH
    QString data_dir() const;   // the default data folder under HOME
    QString config_path() const; // the settings file under BASE_PATH

    // The build's test certificates (PEM files).
    static QString cert_dir();
    static QString ca_cert();
    static QString server_cert();
    static QString server_key();
    // The build's short course video (MP4 with picture and sound).
    static QString course_video();
    // The ffmpeg program the build found.
    static QString ffmpeg_program();

private:
    QTemporaryDir m_dir;
    QByteArray m_old_home;
    QByteArray m_old_config_home;
};

} // namespace testsupport
