/*
 * Paints translucent card faces and builds the header card's layout from them. Face and line
 * colours are picked at paint time, so a theme change needs only a repaint, while HeaderCardWidget
 * keeps its title colour in a palette and has to set it again. In CardWidget the mouse events set
 * two flags, and its own paintEvent turns them into the strength of the white face.
 */
#include "fluent/card_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "fluent/font.h"
#include "fluent/label.h"
#include "settings/qconfig.h"
#include "settings/theme.h"

namespace fluent {

CardSeparator::CardSeparator(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(3);
    // qOverload<> picks the update() without arguments; QWidget has several, and the bare name
    // would be ambiguous.
    connect(&qconfig(), &QConfig::themeChanged, this, qOverload<>(&QWidget::update));
}

void CardSeparator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(isDarkTheme() ? QColor(255, 255, 255, 46) : QColor(0, 0, 0, 20));
    // The line takes the middle of the three rows and leaves two pixels free at each end: at width
    // 100 it runs from x 2 to 97.
    painter.drawLine(2, 1, width() - 3, 1);
}

SimpleCardWidget::SimpleCardWidget(QWidget *parent)
    : QFrame(parent)
{
    connect(&qconfig(), &QConfig::themeChanged, this, qOverload<>(&QWidget::update));
}

void SimpleCardWidget::setBorderRadius(int radius)
{
    m_border_radius = radius;
    update();
}

QColor SimpleCardWidget::backgroundColor()
{
    return isDarkTheme() ? QColor(255, 255, 255, 13) : QColor(255, 255, 255, 170);
}

void SimpleCardWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(backgroundColor());
    painter.setPen(isDarkTheme() ? QColor(0, 0, 0, 48) : QColor(0, 0, 0, 12));
    // The one-pixel pen is centred on the path, so the half-pixel inset puts the outline on whole
    // pixels. Without it the outer half would be cut off at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_border_radius, m_border_radius);
}

// Members are initialised in the order the class declares them, so m_header_view and m_view must
// stay declared before the layouts that are built on them.
HeaderCardWidget::HeaderCardWidget(QWidget *parent)
    : SimpleCardWidget(parent)
    , m_header_view(new QWidget(this))
    , m_header_label(new QLabel(this))
    , m_separator(new CardSeparator(this))
    , m_view(new QWidget(this))
    , m_v_box_layout(new QVBoxLayout(this))
    , m_header_layout(new QHBoxLayout(m_header_view))
    , m_view_layout(new QHBoxLayout(m_view))
{
    m_header_label->setObjectName(QStringLiteral("headerLabel"));
    fluent::setFont(m_header_label, 15, QFont::DemiBold);
    m_header_layout->addWidget(m_header_label);
    m_header_layout->setContentsMargins(24, 0, 16, 0);
    m_header_view->setFixedHeight(48);

    m_v_box_layout->setSpacing(0);
    m_v_box_layout->setContentsMargins(0, 0, 0, 0);
    m_v_box_layout->addWidget(m_header_view);
    m_v_box_layout->addWidget(m_separator);
    m_v_box_layout->addWidget(m_view);
    m_view_layout->setContentsMargins(24, 24, 24, 24);

    apply_theme();
    connect(&qconfig(), &QConfig::themeChanged, this, &HeaderCardWidget::apply_theme);
}

void HeaderCardWidget::setTitle(const QString &title)
{
    m_header_label->setText(title);
}

QString HeaderCardWidget::title() const
{
    return m_header_label->text();
}

void HeaderCardWidget::apply_theme()
{
    // Changing a copy of the label's own palette leaves its other colour roles as they were.
    QPalette pal = m_header_label->palette();
    pal.setColor(QPalette::WindowText, FluentLabelBase::text_color());
    m_header_label->setPalette(pal);
}

CardWidget::CardWidget(QWidget *parent)
    : SimpleCardWidget(parent)
{
    setAttribute(Qt::WA_Hover);
}

void CardWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    int alpha = dark ? 13 : 170;
    // Pressed is tested before hover because both flags are usually set during a press. In the
    // dark theme alpha goes from 13 to 21 on hover and 7 when pressed.
    if (m_pressed)
        alpha = dark ? 7 : 118;
    else if (m_hover)
        alpha = dark ? 21 : 64;
    painter.setBrush(QColor(255, 255, 255, alpha));
    painter.setPen(dark ? QColor(0, 0, 0, 48) : QColor(0, 0, 0, 12));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), borderRadius(), borderRadius());
}

void CardWidget::mousePressEvent(QMouseEvent *event)
{
    SimpleCardWidget::mousePressEvent(event);
    m_pressed = true;
    update();
}

void CardWidget::mouseReleaseEvent(QMouseEvent *event)
{
    SimpleCardWidget::mouseReleaseEvent(event);
    const bool was_pressed = m_pressed;
    m_pressed = false;
    update();
    // A click needs both a press that began on this card and a release inside it, so dragging off
    // before letting go cancels it. The signal comes last, when the pressed state has already been
    // cleared.
    if (was_pressed && rect().contains(event->position().toPoint()))
        emit clicked();
}

void CardWidget::enterEvent(QEnterEvent *event)
{
    SimpleCardWidget::enterEvent(event);
    m_hover = true;
    update();
}

void CardWidget::leaveEvent(QEvent *event)
{
    SimpleCardWidget::leaveEvent(event);
    m_hover = false;
    update();
}

} // namespace fluent
