/*
 * Builds a complete case window within its constructor: the record fills the detail grid, the
 * widgets are laid out, and then the picture is requested and placed. The request's reply is used
 * on the very next line, so construction ends only after the download has answered. The size and
 * position arithmetic is kept apart in viewer_placement, which touches no widget.
 */
#include "teaching/image_viewer.h"

#include <cmath>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include "backend/request_launcher.h"
#include "core/config.h"
#include "core/data_frame.h"
#include "fluent/strong_body_label.h"
#include "settings/theme.h"
#include "platform/platform.h"
#include "teaching/case_picture.h"

// A 1000x600 picture on a 1920x1080 screen gets a 700x420 box at x = (1920 - 700) / 2 = 610 and y
// = (1080 - 420) / 6 = 110.
ViewerPlacement viewer_placement(QSize image, QSize screen)
{
    ViewerPlacement p;
    p.box_width = 0.7 * std::min(image.width(), screen.width());
    p.box_height = 0.7 * std::min(image.height(), screen.height());
    p.position = QPoint(int(std::floor((screen.width() - p.box_width) / 2.0)),
                        int(std::floor((screen.height() - p.box_height) / 6.0)));
    return p;
}

ImageViewer::ImageViewer(const CaseRow &row, QWidget *parent)
    : fluent::FramelessWindow(parent)
    , m_row(row)
{
    const QVariant url = row.value(QStringLiteral("imageUrl"));
    // A null or non-text cell becomes an empty address, and the request is still made with it.
    m_url = is_text_cell(url) ? url.toString() : QString();
    m_title = SymbolDetail::plain_form(row.value(QStringLiteral("title")));
    setObjectName(QStringLiteral("ImageViewer"));
    m_layout = new QHBoxLayout(this);
    m_widget = new QWidget(this);
    m_widget_layout = new QVBoxLayout(m_widget);
    m_image_label = new fluent::StrongBodyLabel(this);
    m_content = new SymbolDetail(this);
    m_content->set_data(row);
    init_ui();
    download_image();
}

void ImageViewer::init_ui()
{
    m_layout->setContentsMargins(10, 40, 10, 10);
    m_layout->setSpacing(10);
    m_widget_layout->addWidget(m_image_label);
    m_widget_layout->addWidget(m_content);
    m_layout->addWidget(m_widget);

    setTitleBar(new fluent::SplitTitleBar(this));
    titleBar()->raise();
    setWindowTitle(m_title);

    // winId() creates the native window if there is none yet, so the effect can be set before the
    // window is shown.
    if (isWin11())
        platform::set_mica_effect(quintptr(winId()), fluent::isDarkTheme());

    const QColor background = fluent::window_background();
    setStyleSheet(QStringLiteral("ImageViewer{background: ") + background.name() + QLatin1Char('}'));
    // The layout may give the label another size than the box; the pixmap then follows the label.
    m_image_label->setScaledContents(true);
}

void ImageViewer::download_image()
{
    m_image_path = QX().request(QStringLiteral("download_image"), {m_url});
    const QImage image = read_case_picture(m_image_path.toString(), QStringLiteral("ImageViewer"));
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize screen_size = screen != nullptr ? screen->geometry().size() : QSize();
    const ViewerPlacement p = viewer_placement(image.size(), screen_size);
    const QSize box(int(p.box_width), int(p.box_height));
    m_image_label->resize(box);
    // With no picture the box is empty; the detail grid then keeps its own width.
    if (!box.isEmpty())
        m_widget->setMaximumWidth(box.width());
    // Each side of the box is limited separately, so its proportions can differ from the
    // picture's: 2400x600 on a 1920x1080 screen has a 1344x420 box but is scaled to 1344x336.
    if (!image.isNull())
        m_image_label->setPixmap(
            QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    move(p.position);
}

void ImageViewer::resizeEvent(QResizeEvent *event)
{
    fluent::FramelessWindow::resizeEvent(event);
}
