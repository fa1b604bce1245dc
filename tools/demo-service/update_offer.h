#pragma once

#include <atomic>

#include <QByteArray>
#include <QString>

namespace demo {

// A signed update package the demo serves (on the data server, plain HTTP, as
// "/updaterdist.zip" and "/updaterdist.zip.sig"). Until the package has been fetched once
// the admin service's version list names a newer version, so the client offers the
// update; afterwards it names the client's own again, so the restarted client logs in.
struct UpdateOffer
{
    QByteArray package;
    QByteArray signature;
    QString version = QStringLiteral("2.6");
    std::atomic<bool> fetched{false};
};

} // namespace demo
