/*
 * Provides a top-level window without a system frame and the title bars that take the frame's
 * place. Two event filters do the work at different levels: TitleBar watches the window widget to
 * redraw the maximise glyph, and FramelessWindow watches the native QWindow to turn mouse events
 * near the edges into resizing. Moving and resizing are handed to the window system, with a manual
 * drag as the fallback for moving only. FramelessWindow holds a title bar from its constructor on,
 * and setTitleBar swaps it for another.
 */
#include "fluent/frameless_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "fluent/font.h"
#include "settings/qconfig.h"
#include "settings/theme.h"

namespace fluent {

namespace {

constexpr int kBorder = 5; // the band along the edges that resizes the window

QColor glyph_color()
{
    return isDarkTheme() ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace

// ---- TitleBarButton ------------------------------------------------------------------

TitleBarButton::TitleBarButton(Kind kind, QWidget *parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    // WA_Hover makes Qt repaint the button when the mouse enters or leaves, which the underMouse()
    // tests in paintEvent depend on. Without a focus policy of NoFocus, a click here could take
    // the keyboard focus from the content.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(46, 32);
    connect(&qconfig(), &QConfig::themeChanged, this, qOverload<>(&QWidget::update));
}

void TitleBarButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor face = Qt::transparent;
    QColor glyph = glyph_color();
    // Close comes first because it has its own red faces and a white glyph in both themes. Press
    // is tested before hover, as a pressed button is usually under the mouse too.
    if (m_kind == Kind::Close && (isDown() || underMouse())) {
        face = isDown() ? QColor(241, 112, 122) : QColor(232, 17, 35);
        glyph = Qt::white;
    } else if (isDown()) {
        face = isDarkTheme() ? QColor(255, 255, 255, 51) : QColor(0, 0, 0, 51);
    } else if (underMouse()) {
        face = isDarkTheme() ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 26);
    }
    painter.fillRect(rect(), face);

    painter.setPen(QPen(glyph, 1));
    painter.setBrush(Qt::NoBrush);
    // Glyphs are drawn around the centre, (23, 16) for a button of 46 by 32, and reach 5 px to
    // each side.
    const QPointF c = QRectF(rect()).center();
    switch (m_kind) {
    case Kind::Minimize:
        painter.drawLine(QPointF(c.x() - 5, c.y()), QPointF(c.x() + 5, c.y()));
        break;
    case Kind::Maximize:
        // The state is asked at paint time. When maximised, the glyph is a front square of 8 px
        // plus the top and right edges of a second one, shifted by 2 px up and to the right.
        if (window()->isMaximized()) {
            painter.drawRect(QRectF(c.x() - 5, c.y() - 3, 8, 8));
            painter.drawPolyline(QPolygonF{{c.x() - 3, c.y() - 5}, {c.x() + 5, c.y() - 5}, {c.x() + 5, c.y() + 3}});
        } else {
            painter.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10));
        }
        break;
    case Kind::Close:
        painter.drawLine(QPointF(c.x() - 5, c.y() - 5), QPointF(c.x() + 5, c.y() + 5));
        painter.drawLine(QPointF(c.x() + 5, c.y() - 5), QPointF(c.x() - 5, c.y() + 5));
        break;
    }
}

// ---- TitleBar ------------------------------------------------------------------------

TitleBar::TitleBar(QWidget *parent)
    : QWidget(parent)
{
    // The parent must already sit in its final window, as the event filter below goes to whatever
    // window() returns now. The click handlers look the window up again on each click.
    setFixedHeight(32);
    minBtn = new TitleBarButton(TitleBarButton::Kind::Minimize, this);
    maxBtn = new TitleBarButton(TitleBarButton::Kind::Maximize, this);
    closeBtn = new TitleBarButton(TitleBarButton::Kind::Close, this);
    minBtn->setObjectName(QStringLiteral("minBtn"));
    maxBtn->setObjectName(QStringLiteral("maxBtn"));
    closeBtn->setObjectName(QStringLiteral("closeBtn"));

    hBoxLayout = new QHBoxLayout(this);
    hBoxLayout->setSpacing(0);
    hBoxLayout->setContentsMargins(0, 0, 0, 0);
    hBoxLayout->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    // The stretch is the first item and pushes the buttons to the right. Derived bars rely on it
    // being at index 0 when they insert their icon and title.
    hBoxLayout->addStretch(1);
    // Top alignment keeps the buttons at the upper edge when a derived bar is taller than 32 px.
    hBoxLayout->addWidget(minBtn, 0, Qt::AlignRight | Qt::AlignTop);
    hBoxLayout->addWidget(maxBtn, 0, Qt::AlignRight | Qt::AlignTop);
    hBoxLayout->addWidget(closeBtn, 0, Qt::AlignRight | Qt::AlignTop);

    connect(minBtn, &QAbstractButton::clicked, this, [this] { window()->showMinimized(); });
    connect(maxBtn, &QAbstractButton::clicked, this, &TitleBar::toggle_max_state);
    connect(closeBtn, &QAbstractButton::clicked, this, [this] { window()->close(); });
    // The maximise glyph shows the window's state.
    window()->installEventFilter(this);
}

bool TitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window() && event->type() == QEvent::WindowStateChange)
        maxBtn->update();
    // The event is only observed; the base class lets it continue to the window.
    return QWidget::eventFilter(watched, event);
}

void TitleBar::toggle_max_state()
{
    // A FramelessWindow is maximised and restored through its own methods; any other window that
    // holds this bar falls back to the standard Qt calls.
    auto *frameless = qobject_cast<FramelessWindow *>(window());
    if (window()->isMaximized()) {
        if (frameless != nullptr)
            frameless->restore_window();
        else
            window()->showNormal();
    } else if (frameless != nullptr) {
        frameless->maximize_window();
    } else {
        window()->showMaximized();
    }
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Hiding maxBtn also turns off the double click. isVisibleTo(this) asks about the button's own
    // state, whether or not the bar is on screen.
    if (event->button() == Qt::LeftButton && maxBtn->isVisibleTo(this))
        toggle_max_state();
}

void TitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The window system moves the window; without one (a bare X server) it is moved by hand.
    QWindow *handle = window()->windowHandle();
    // When the system takes over the move, m_dragging stays false and the move handler below does
    // nothing.
    if (handle != nullptr && handle->startSystemMove())
        return;
    m_dragging = true;
    // The offset keeps the grabbed point under the mouse: a press at (300, 210) on a window at
    // (200, 200) stores (100, 10), and moving to (350, 260) puts the window at (250, 250).
    m_drag_offset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void TitleBar::mouseMoveEvent(QMouseEvent *event)
{
    // The button state is checked as well, so the window does not follow the mouse if a release
    // was missed.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        window()->move(event->globalPosition().toPoint() - m_drag_offset);
}

void TitleBar::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
}

// ---- SplitTitleBar -------------------------------------------------------------------

SplitTitleBar::SplitTitleBar(QWidget *parent)
    : TitleBar(parent)
{
    setFixedHeight(48);
    iconLabel = new QLabel(this);
    iconLabel->setFixedSize(18, 18);
    titleLabel = new QLabel(this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    fluent::setFont(titleLabel, 12);
    // The four inserts push the base class's stretch to index 4, which gives 12 px, icon, 10 px,
    // title, stretch, buttons.
    hBoxLayout->insertSpacing(0, 12);
    hBoxLayout->insertWidget(1, iconLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
    hBoxLayout->insertSpacing(2, 10);
    hBoxLayout->insertWidget(3, titleLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);

    QWidget *win = window();
    // Current values are copied once, then the signals keep them up to date.
    set_icon(win->windowIcon());
    titleLabel->setText(win->windowTitle());
    connect(win, &QWidget::windowIconChanged, this, &SplitTitleBar::set_icon);
    connect(win, &QWidget::windowTitleChanged, titleLabel, &QLabel::setText);
    apply_theme();
    connect(&qconfig(), &QConfig::themeChanged, this, &SplitTitleBar::apply_theme);
}

void SplitTitleBar::set_icon(const QIcon &icon)
{
    iconLabel->setPixmap(icon.pixmap(18, 18));
}

void SplitTitleBar::apply_theme()
{
    QPalette pal = titleLabel->palette();
    pal.setColor(QPalette::WindowText, glyph_color());
    titleLabel->setPalette(pal);
}

// ---- FramelessWindow -----------------------------------------------------------------

FramelessWindow::FramelessWindow(QWidget *parent)
    : QWidget(parent)
{
    // Qt::Window keeps this a window of its own even when it has a parent.
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint);
    // A class style sheet ("LoginWindow{background: ...}") paints the background.
    setAttribute(Qt::WA_StyledBackground);
    m_title_bar = new TitleBar(this);
    m_title_bar->raise();
}

void FramelessWindow::setTitleBar(TitleBar *title_bar)
{
    // Refusing null keeps m_title_bar valid for resizeEvent, and refusing the current bar avoids
    // deleting the very object to be installed.
    if (title_bar == nullptr || title_bar == m_title_bar)
        return;
    // The old bar and its buttons are gone at once, so pointers to them must not be kept and its
    // own click handlers must not call this.
    delete m_title_bar;
    m_title_bar = title_bar;
    m_title_bar->setParent(this);
    m_title_bar->move(0, 0);
    m_title_bar->resize(width(), m_title_bar->height());
    // Qt hides a widget that changes its parent, and a child added to a visible window stays
    // hidden until it is shown.
    m_title_bar->show();
    m_title_bar->raise();
}

void FramelessWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_title_bar->resize(width(), m_title_bar->height());
}

// The native window need not exist in the constructor, so the filter waits for the first show; the
// flag keeps later shows from installing it again.
void FramelessWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window's own QWindow sees mouse events before any child widget does, so the
    // edges resize the window even where the content reaches them.
    if (!m_filter_installed && windowHandle() != nullptr) {
        windowHandle()->installEventFilter(this);
        m_filter_installed = true;
    }
}

// In a window 800 px wide, x 0 to 4 is the left band and 795 to 799 the right one. Near a corner
// two edges are set, so (2, 3) gives left and top.
Qt::Edges FramelessWindow::edges_at(const QPoint &pos) const
{
    Qt::Edges edges;
    if (pos.x() < kBorder)
        edges |= Qt::LeftEdge;
    if (pos.x() >= width() - kBorder)
        edges |= Qt::RightEdge;
    if (pos.y() < kBorder)
        edges |= Qt::TopEdge;
    if (pos.y() >= height() - kBorder)
        edges |= Qt::BottomEdge;
    return edges;
}

bool FramelessWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Equal minimum and maximum sizes mean a fixed-size window, which gets neither resize cursors
    // nor resizing, just like a maximised or full-screen one.
    if (watched != windowHandle() || !m_resize_enabled || isMaximized() || isFullScreen()
        || minimumSize() == maximumSize())
        return QWidget::eventFilter(watched, event);
    // Only moves without a button held change the cursor, so a drag that starts in the content
    // keeps its own. The move still goes on to the widgets.
    if (event->type() == QEvent::MouseMove && static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton) {
        const Qt::Edges edges = edges_at(static_cast<QMouseEvent *>(event)->position().toPoint());
        Qt::CursorShape shape = Qt::ArrowCursor;
        // Corners are compared exactly and come first, because a corner would also pass the
        // single-edge tests below.
        if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
            shape = Qt::SizeFDiagCursor;
        else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
            shape = Qt::SizeBDiagCursor;
        else if (edges & (Qt::TopEdge | Qt::BottomEdge))
            shape = Qt::SizeVerCursor;
        else if (edges & (Qt::LeftEdge | Qt::RightEdge))
            shape = Qt::SizeHorCursor;
        // Only a cursor set here is taken back, so the widgets' own cursors stay theirs.
        if (edges != Qt::Edges()) {
            windowHandle()->setCursor(shape);
            m_edge_cursor = true;
        } else if (m_edge_cursor) {
            windowHandle()->unsetCursor();
            m_edge_cursor = false;
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const Qt::Edges edges = edges_at(mouse->position().toPoint());
        // The resize call stands last, so it starts only for a left press on an edge. If the
        // system accepts, the press is swallowed and no widget there is clicked; otherwise it
        // passes on as usual.
        if (mouse->button() == Qt::LeftButton && edges != Qt::Edges() && windowHandle()->startSystemResize(edges))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace fluent
