/*
 * Decodes one case screenshot into a QImage and logs the reader's own error text when that fails.
 */
#include "teaching/case_picture.h"

#include <QImageReader>

#include "core/logger.h"
#include "teaching/teaching_log.h"

QImage read_case_picture(const QString &path, const QString &context)
{
    if (path.isEmpty())
        return {};
    QImageReader reader(path);
    // The format comes from the file's bytes, so a JPEG named .png still loads.
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull())
        logger::error(lcTeaching, context + QStringLiteral(":图片无法读取: ") + reader.errorString());
    return image;
}
