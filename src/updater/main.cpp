// The updater program. It shares the installation folder, the settings file and the
// data folder with the main program; it reads the settings and never writes them.
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QStringList>

#include "core/config.h"
#include "fluent/message_box.h"
#include "platform/platform.h"
#include "settings/shared_scope.h"
#include "updater/download_file.h"

int main(int argc, char *argv[])
{
    SharedScope shared;
    Config &config = shared.install(std::make_unique<Config>());
    config.load(CONFIG_PATH());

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
        // Nothing can be installed without the work folder: say so and end.
        const QByteArray folder = window.update_dir().toLocal8Bit();
        std::fprintf(stderr, "updater: the work folder %s cannot be made\n", folder.constData());
        fluent::MessageBox::show_dialog(QStringLiteral("错误"),
                                        QStringLiteral("无法创建工作目录 ") + window.update_dir(), &window);
        return 1;
    }
    return QApplication::exec();
}
