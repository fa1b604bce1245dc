/*
 * Builds, places and paints a notice laid over its parent widget. The success() factory creates
 * the bar, positions it through place(), shows it and starts the single-shot timer; the
 * constructor alone does neither. When the timer fires it calls close(), which also deletes the
 * object. The bar filters its parent's events, so each resize of the parent runs place() again.
 */
#include "fluent/info_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "fluent/font.h"
#include "settings/theme.h"

namespace fluent {

namespace {

QColor kind_color(InfoBar::Kind kind, bool dark)
{
    switch (kind) {
    case InfoBar::Kind::Success:
        return dark ? QColor(108, 203, 95) : QColor(15, 123, 15);
    case InfoBar::Kind::Warning:
        return dark ? QColor(252, 225, 0) : QColor(157, 93, 0);
    case InfoBar::Kind::Error:
        return dark ? QColor(255, 153, 164) : QColor(196, 43, 28);
    case InfoBar::Kind::Information:
        break;
    }
    return dark ? QColor(96, 205, 255) : QColor(0, 95, 184);
}

} // namespace

InfoBar::InfoBar(Kind kind, const QString &title, const QString &content, int duration, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_duration(duration)
{
    setObjectName(QStringLiteral("infoBar"));
    // Closing also deletes the bar, so it must be created with new, and pointers to it go stale
    // after close().
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QHBoxLayout(this);
    // The left margin of 44 keeps the labels clear of the mark, which paintEvent draws from x 16
    // to 32, leaving a 12 px gap.
    layout->setContentsMargins(44, 10, 16, 10);
    layout->setSpacing(12);
    m_title = new QLabel(title, this);
    m_content = new QLabel(content, this);
    fluent::setFont(m_title, 14, QFont::DemiBold);
    fluent::setFont(m_content, 14);
    const QColor text = isDarkTheme() ? QColor(Qt::white) : QColor(Qt::black);
    for (QLabel *label : {m_title, m_content}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, text);
        label->setPalette(pal);
    }
    layout->addWidget(m_title);
    layout->addWidget(m_content, 1);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::close);
    if (parent != nullptr)
        parent->installEventFilter(this);
}

InfoBar *InfoBar::success(const QString &title, const QString &content, Qt::Orientation, bool, int duration,
                          InfoBarPosition position, QWidget *parent)
{
    auto *bar = new InfoBar(Kind::Success, title, content, duration, parent);
    bar->m_position = position;
    bar->adjustSize();
    bar->place();
    bar->show();
    bar->raise();
    // A duration of 0 closes the bar as soon as the event loop runs again; a negative one leaves
    // the timer stopped and the bar open.
    if (duration >= 0)
        bar->m_timer.start(duration);
    return bar;
}

QString InfoBar::title() const
{
    return m_title->text();
}

QString InfoBar::content() const
{
    return m_content->text();
}

// Places the bar 24 px from the parent's edges, in the parent's coordinates. In a parent 800 wide,
// a bar 300 wide gets x = 800 - 300 - 24 = 476 at the right, or (800 - 300) / 2 = 250 for TOP.
void InfoBar::place()
{
    QWidget *host = parentWidget();
    if (host == nullptr)
        return;
    const QSize size = sizeHint();
    int x = host->width() - size.width() - 24;
    int y = 24;
    if (m_position == InfoBarPosition::TOP)
        x = (host->width() - size.width()) / 2;
    else if (m_position == InfoBarPosition::BOTTOM_RIGHT)
        y = host->height() - size.height() - 24;
    // The clamp to 0 keeps the start of the bar in view when the parent is smaller than the bar.
    setGeometry(qMax(0, x), qMax(0, y), size.width(), size.height());
}

bool InfoBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // The event is passed on, not consumed, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void InfoBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    QColor face = dark ? QColor(39, 39, 39) : QColor(244, 244, 244);
    if (m_kind == Kind::Success)
        face = dark ? QColor(57, 61, 27) : QColor(223, 246, 221);
    painter.setPen(dark ? QColor(0, 0, 0, 60) : QColor(0, 0, 0, 20));
    painter.setBrush(face);
    // The half-pixel inset centres the 1 px outline on whole pixels, so it is neither blurred nor
    // cut off at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    // The kind's round mark with a tick.
    const QRectF mark(16, (height() - 16) / 2.0, 16, 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kind_color(m_kind, dark));
    painter.drawEllipse(mark);
    QPen pen(dark ? QColor(Qt::black) : QColor(Qt::white), 1.6);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QPointF c = mark.center();
    painter.drawPolyline(QPolygonF({c + QPointF(-3.5, 0), c + QPointF(-1, 2.5), c + QPointF(3.5, -2.5)}));
}

} // namespace fluent
