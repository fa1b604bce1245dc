/*
 * Registers the resource bundle through call_once, so concurrent first callers wait until it is
 * done.
 */
#include "core/resources.h"

#include <mutex>

#include <QtCore/qglobal.h>

static void init_tamk_resources()
{
    Q_INIT_RESOURCE(tamk);
}

void register_resources()
{
    static std::once_flag once;
    std::call_once(once, init_tamk_resources);
}
