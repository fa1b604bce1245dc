/*
 * Builds the main window from a title bar, a navigation bar and a stack of pages, and keeps the
 * highlighted button in step with the page shown. A click first marks the button in NavigationBar,
 * then runs the handler that addSubInterface installed, which calls switchTo; a direct call of
 * switchTo reaches the same state from the other side. The page's object name is the key that
 * joins the two. Colours are read from the theme while painting, so most widgets only repaint when
 * it changes, but the title label has its palette set again.
 */
#include "fluent/fluent_window.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "fluent/fluent_icon.h"
#include "fluent/font.h"
#include "platform/platform.h"
#include "settings/qconfig.h"
#include "settings/theme.h"

namespace fluent {

namespace {

// Buttons are 64 px wide and centred, which leaves 8 px on each side of them.
constexpr int kBarWidth = 80;
constexpr int kTitleHeight = 48;

QColor text_color()
{
    return isDarkTheme() ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace

// ---- NavigationBarPushButton ---------------------------------------------------------

NavigationBarPushButton::NavigationBarPushButton(const FluentIconBase &icon, const QString &text, bool selectable,
                                                 QWidget *parent)
    : QAbstractButton(parent)
    , m_light_path(icon.path(Theme::Light))
    , m_dark_path(icon.path(Theme::Dark))
    , m_selectable(selectable)
{
    // Both theme paths were copied out of the icon above, so the icon object may be a temporary
    // and a theme change needs no new lookup.
    setText(text);
    setFixedSize(64, 58);
    setCursor(Qt::PointingHandCursor);
    fluent::setFont(this, 11);
    connect(&qconfig(), &QConfig::themeChanged, this, qOverload<>(&QWidget::update));
}

void NavigationBarPushButton::setSelected(bool selected)
{
    // NavigationBar::setCurrentItem calls this for every button; the early return limits repaints
    // to the buttons whose state really changes.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void NavigationBarPushButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void NavigationBarPushButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void NavigationBarPushButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const bool dark = isDarkTheme();
    // Selection wins over hover and press, so the current item looks the same under the mouse. A
    // transparent face means that no background is drawn.
    QColor face = Qt::transparent;
    if (m_selected)
        face = dark ? QColor(255, 255, 255, 24) : QColor(0, 0, 0, 14);
    else if (m_hover || isDown())
        face = dark ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 9);
    if (face.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(face);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 5, 5);
    }
    // This relies on the block above having switched the pen off: a selected button always has a
    // visible face, so that block has run.
    if (m_selected) {
        painter.setBrush(themeColor());
        painter.drawRoundedRect(QRectF(2, 18, 3, 20), 1.5, 1.5);
    }

    QSvgRenderer renderer(dark ? m_dark_path : m_light_path);
    if (renderer.isValid())
        renderer.render(&painter, QRectF((width() - 20) / 2.0, 10, 20, 20));
    painter.setPen(m_selected ? themeColor() : text_color());
    painter.drawText(QRect(0, 34, width(), 18), Qt::AlignHCenter | Qt::AlignVCenter, text());
}

// ---- NavigationBar -------------------------------------------------------------------

NavigationBar::NavigationBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedWidth(kBarWidth);
    // The stretch between the two groups takes all spare height, which holds one group at the top
    // and the other at the foot. Buttons join the inner layouts, so adding one never disturbs this
    // order.
    vBoxLayout = new QVBoxLayout(this);
    vBoxLayout->setContentsMargins(0, 5, 0, 5);
    vBoxLayout->setSpacing(0);
    m_top_layout = new QVBoxLayout();
    m_top_layout->setSpacing(4);
    m_top_layout->setContentsMargins(0, 0, 0, 0);
    m_bottom_layout = new QVBoxLayout();
    m_bottom_layout->setSpacing(4);
    m_bottom_layout->setContentsMargins(0, 0, 0, 0);
    vBoxLayout->addLayout(m_top_layout);
    vBoxLayout->addStretch(1);
    vBoxLayout->addLayout(m_bottom_layout);
}

NavigationBarPushButton *NavigationBar::addItem(const QString &routeKey, const FluentIconBase &icon,
                                                const QString &text, std::function<void()> onClick, bool selectable,
                                                NavigationItemPosition position)
{
    // A key that is already in use returns the existing button unchanged; the new icon, text,
    // handler and position are dropped.
    if (m_items.contains(routeKey))
        return m_items.value(routeKey);
    auto *button = new NavigationBarPushButton(icon, text, selectable, this);
    button->setObjectName(routeKey);
    m_items.insert(routeKey, button);
    // The map sorts by key, so the order of adding is kept separately for routeKeys().
    m_order.append(routeKey);
    // SCROLL has no group of its own and lands at the top.
    QVBoxLayout *layout = position == NavigationItemPosition::BOTTOM ? m_bottom_layout : m_top_layout;
    layout->addWidget(button, 0, Qt::AlignHCenter);
    // The button is marked before the handler runs, so a handler that picks another item has the
    // last word.
    connect(button, &QAbstractButton::clicked, this, [this, routeKey, button, onClick = std::move(onClick)] {
        if (button->isSelectable())
            setCurrentItem(routeKey);
        if (onClick)
            onClick();
    });
    return button;
}

void NavigationBar::setCurrentItem(const QString &routeKey)
{
    if (!m_items.contains(routeKey))
        return;
    // Every button is visited, so the former item loses its mark in the same pass. Selectability
    // is checked only on a click; a call from code can mark any known button.
    m_current = routeKey;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        it.value()->setSelected(it.key() == routeKey);
}

void NavigationBar::paintEvent(QPaintEvent *)
{
    // Transparent: the window's background shows through.
}

// ---- MSFluentTitleBar ----------------------------------------------------------------

MSFluentTitleBar::MSFluentTitleBar(QWidget *parent)
    : TitleBar(parent)
{
    // The base constructor has already set a height of 32 and filled the layout; this one
    // overrides the height and rearranges the row. The inserts below run in rising index order,
    // since each index counts on the items placed before it.
    setFixedHeight(kTitleHeight);
    iconLabel = new QLabel(this);
    iconLabel->setFixedSize(18, 18);
    titleLabel = new QLabel(this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    fluent::setFont(titleLabel, 12);
    // The buttons' stretch at index 0 goes: 20, icon, 2, title, stretch, buttons.
    delete hBoxLayout->takeAt(0);
    hBoxLayout->insertSpacing(0, 20);
    hBoxLayout->insertWidget(1, iconLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
    hBoxLayout->insertSpacing(2, 2);
    hBoxLayout->insertWidget(3, titleLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
    hBoxLayout->insertStretch(4, 1);

    // The window is looked up once, here, so the parent must already belong to its final window.
    // The icon and title are copied first because the signals report later changes only.
    QWidget *win = window();
    iconLabel->setPixmap(win->windowIcon().pixmap(18, 18));
    titleLabel->setText(win->windowTitle());
    connect(win, &QWidget::windowIconChanged, iconLabel,
            [this](const QIcon &icon) { iconLabel->setPixmap(icon.pixmap(18, 18)); });
    connect(win, &QWidget::windowTitleChanged, titleLabel, &QLabel::setText);
    apply_theme();
    connect(&qconfig(), &QConfig::themeChanged, this, &MSFluentTitleBar::apply_theme);
}

void MSFluentTitleBar::apply_theme()
{
    QPalette pal = titleLabel->palette();
    pal.setColor(QPalette::WindowText, text_color());
    titleLabel->setPalette(pal);
}

// ---- MSFluentWindow ------------------------------------------------------------------

MSFluentWindow::MSFluentWindow(QWidget *parent)
    : FramelessWindow(parent)
{
    // The base class has made a plain title bar by now; setTitleBar deletes it and installs this
    // one.
    setTitleBar(new MSFluentTitleBar(this));
    m_content = new QWidget(this);
    auto *layout = new QHBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    navigationInterface = new NavigationBar(m_content);
    stackedWidget = new QStackedWidget(m_content);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    layout->addWidget(navigationInterface);
    layout->addWidget(stackedWidget, 1);
    // The content widget was created later and would lie above the title bar.
    titleBar()->raise();
    connect(&qconfig(), &QConfig::themeChanged, this, qOverload<>(&QWidget::update));
}

NavigationBarPushButton *MSFluentWindow::addSubInterface(QWidget *page, const FluentIconBase &icon,
                                                         const QString &text, NavigationItemPosition position)
{
    // The object name becomes the route key, so a page without one is refused before anything is
    // added. The name must stay the same afterwards, because switchTo reads it again to find the
    // button.
    if (page == nullptr || page->objectName().isEmpty())
        return nullptr;
    // The stack becomes the page's parent and so owns it.
    stackedWidget->addWidget(page);
    return navigationInterface->addItem(page->objectName(), icon, text, [this, page] { switchTo(page); }, true,
                                        position);
}

bool MSFluentWindow::switchTo(QWidget *page)
{
    if (page == nullptr || stackedWidget->indexOf(page) < 0)
        return false;
    // A page put straight into stackedWidget has no button; it is shown, but its key is unknown to
    // the bar and the old highlight stays.
    stackedWidget->setCurrentWidget(page);
    navigationInterface->setCurrentItem(page->objectName());
    return true;
}

void MSFluentWindow::setMicaEffectEnabled(bool enabled)
{
    m_mica = enabled;
    // winId() creates the native window if there is none yet, so this also works before the window
    // is first shown.
    if (enabled)
        platform::set_mica_effect(winId(), isDarkTheme());
}

void MSFluentWindow::resizeEvent(QResizeEvent *event)
{
    // The base class fits the title bar to the new width before the content is placed below it.
    FramelessWindow::resizeEvent(event);
    place_content();
}

void MSFluentWindow::place_content()
{
    // In a window of 1000 by 700 with a 48 px title bar, the content gets y 48 and a height of
    // 652.
    m_content->setGeometry(0, titleBar()->height(), width(), height() - titleBar()->height());
    titleBar()->raise();
}

void MSFluentWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), window_background());
    // The page area is a shade apart from the bar around it, with a rounded top-left corner.
    const QRect area = stackedWidget->geometry().translated(m_content->pos());
    QPainterPath path;
    // The shape runs 20 px past the right and bottom edges, more than the radius of 8, so the
    // window cuts off the other three corners and only the top-left one shows as round.
    path.addRoundedRect(QRectF(area).adjusted(0, 0, 20, 20), 8, 8);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(isDarkTheme() ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 18));
    painter.setBrush(isDarkTheme() ? QColor(255, 255, 255, 8) : QColor(255, 255, 255, 160));
    painter.drawPath(path);
}

} // namespace fluent
