#pragma once

#include <QByteArray>
#include <QFile>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "fluent/frameless_window.h"

#include "updater/package_unpacker.h"
#include "updater/update_settings.h"

class QHBoxLayout;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

namespace fluent {
class PrimaryPushButton;
class ProgressBar;
class SubtitleLabel;
}

// The updater's one window. "确认" runs one installation: empty the work folder, download
// the package (as it comes, into a fresh file, with a stall limit and a size bound) and
// its signature, check the signature over the very file that was written, unpack it entry
// by entry into the work folder, lay the unpacked tree over the installation folder (the
// working directory at start) when the main program is not running, and start the main
// program again after a short wait. The status line is the run's only report.
class DownloadFile final : public fluent::FramelessWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadFile)
public:
    explicit DownloadFile(QWidget *parent = nullptr);
    explicit DownloadFile(const UpdateSettings &settings, QWidget *parent = nullptr);
    ~DownloadFile() override;

    // False when the work folder could not be made: the updater cannot work then.
    bool is_ready() const { return m_ready; }
    QString update_dir() const { return m_update_dir; }
    QString current_dir() const { return m_current_dir; }

    QString status_text() const;
    int progress() const;
    QPushButton *confirm_button() const;
    QPushButton *quit_button() const;
    bool is_running() const { return m_running; }

    void initWindow();
    void onbuttonclicked();
    void download_file();
    void clear_directory(const QString &directory_path);
    void handle_reply();
    void unzip_file();
    void replace_file();
    void run_exe();

signals:
    // A run has ended; `restart_pending` when the main program starts shortly.
    void runEndedSignal(bool restart_pending);

private:
    void on_package_data();
    void fetch_signature();
    void on_signature_reply();
    void end_run(const QString &text);
    void drop_package();
    // The status line: `text` as given (status_text), shown with break chances after path
    // separators and in the largest font, down to 10 px, that fits the room above the bar.
    void show_status(const QString &text);
    // Why a download failed, in words the user can act on.
    QString network_cause(QNetworkReply *reply) const;

    UpdateSettings m_settings;

    QNetworkAccessManager *network_manager = nullptr;
    QVBoxLayout *layout = nullptr;
    fluent::SubtitleLabel *label = nullptr;
    fluent::PrimaryPushButton *push_button = nullptr;
    QWidget *widget = nullptr;
    QHBoxLayout *widget_layout = nullptr;
    fluent::PrimaryPushButton *button = nullptr;
    fluent::ProgressBar *progress_bar = nullptr;
    QSpacerItem *spacer = nullptr;

    QString m_current_dir;
    QString m_update_dir;
    QString outFile;
    QUrl url;

    bool m_ready = false;
    bool m_running = false;
    QFile m_package;              // open from the download's first byte to the end of unpacking
    qint64 m_received = 0;
    QString m_download_error;     // set when the download was cut off here
    QPointer<QNetworkReply> m_reply;
    QByteArray m_signature;
    QString m_signature_error;    // why the signature could not be fetched
    update::UnpackedTree m_tree;  // what this run unpacked: the only files the copy reads
    QString m_status;
};
