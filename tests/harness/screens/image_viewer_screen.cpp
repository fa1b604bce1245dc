// "image_viewer": the case image viewer on the newest teacher case of the demo service
// (--arg method=单K线测量法|影线测量法|箱体测量法).

#include "../screen_registry.h"
#include "backend/request_launcher.h"
#include "core/data_frame.h"
#include "teaching/image_viewer.h"
#include "teaching/teach_widget.h"

namespace {

// The ready hook is left empty, so a screenshot is taken 500 ms after the window is shown.
const harness::ScreenRegistration registration({
    QStringLiteral("image_viewer"),
    QStringLiteral("the case image viewer on a demo case"),
    harness::Stage::LoggedIn,
    [](harness::World &world) -> std::unique_ptr<QWidget> {
        const QString method = world.args.value(QStringLiteral("method"), QStringLiteral("箱体测量法"));
        const QVariant reply = QX().request(QStringLiteral("list_tech"), {method});
        CaseRow row;
        // A reply that is not a table, or has no rows, leaves the row empty; the viewer is still
        // made, with just a title entry.
        if (reply.metaType() == QMetaType::fromType<DataFrame>() && !reply.value<DataFrame>().empty())
            row = case_row(reply.value<DataFrame>(), 0);
        // Must follow the assignment above, which replaces the whole row and would drop a title
        // set earlier; the title is also built from that row's fields.
        row.insert(QStringLiteral("title"), TeachWidget::generate_title(row));
        return std::make_unique<ImageViewer>(row);
    },
    {},
});

} // namespace
