#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// What one installation of an update works with. The defaults come from the build
// settings; tests put in their own peer, key and limits.
struct UpdateSettings
{
    QUrl package_url;            // the package; its signature is at the same address + ".sig"
    QByteArray public_key;       // Ed25519, 32 bytes: the only key a package is accepted under
    qint64 max_package_bytes = 0; // bound of the download and of all bytes unpacked
    int stall_ms = 30000;        // a download that receives nothing for this long fails
    QString program_stem = QStringLiteral("vornTrader"); // the main program (no suffix)
    int restart_delay_ms = 2000; // from the copy to the main program's start

    static UpdateSettings defaults();
};

// "http://" + the update host + "/updaterdist.zip"
QString UPDATE_URL();
