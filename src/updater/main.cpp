// The updater program. It shares the installation folder, the settings file and the
// data folder with the main program; it reads the settings and never writes them.
#include <cstdio>

#include <QApplication>
#include <QStringList>

#include "core/config.h"
#include "platform/platform.h"
#include "updater/download_file.h"

int main(int argc, char *argv[])
{
    Config config;
    config.load(CONFIG_PATH());
    set_cfg(&config);

    if (!platform::is_admin()) {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        // Ends here once the elevated copy has been asked for, whether it starts or not.
        if (platform::run_as_admin(arguments))
            return 0;
    }

    QApplication app(argc, argv);
    DownloadFile window;
    if (!window.is_ready()) {
        const QByteArray folder = window.update_dir().toLocal8Bit();
        std::fprintf(stderr, "updater: the work folder %s cannot be made\n", folder.constData());
        return 1;
    }
    return QApplication::exec();
}
