/*
 * Assembles the default update settings at run time from build-time macros, turning the public key
 * from hex text into the raw bytes its field holds.
 */
#include "updater/update_settings.h"

#include "core/build_settings.h"
#include "updater/update_build_settings.h"

QString UPDATE_URL()
{
    return QStringLiteral("http://") + QStringLiteral(VORN_UPDATE_HOST) + QStringLiteral("/updaterdist.zip");
}

UpdateSettings UpdateSettings::defaults()
{
    UpdateSettings settings;
    settings.package_url = QUrl(UPDATE_URL());
    settings.public_key = QByteArray::fromHex(VORN_UPDATE_PUBLIC_KEY);
    settings.max_package_bytes = VORN_UPDATE_MAX_BYTES;
    return settings;
}
