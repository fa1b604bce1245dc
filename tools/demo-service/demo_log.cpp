/*
 * Formats each line before locking, then writes and flushes it under one mutex, so lines from
 * several threads do not mix.
 */
#include "demo-service/demo_log.h"

#include <cstdio>

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>

namespace demo {

void log_line(const QString &text)
{
    static QMutex mutex;
    const QByteArray line = (QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz ")) + text).toUtf8();
    const QMutexLocker lock(&mutex);
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

} // namespace demo
