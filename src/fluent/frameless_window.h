#pragma once

#include <QAbstractButton>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace fluent {

// One of the three window buttons of a title bar; paints its own glyph, in the theme's
// text colour (white on red for a hovered close button).
class TitleBarButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TitleBarButton)
public:
    enum class Kind { Minimize, Maximize, Close };
    explicit TitleBarButton(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    QSize sizeHint() const override { return {46, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
};

// A title bar for a frameless window: the window buttons at the right; dragging the bar
// moves the window (through the window system, QWindow::startSystemMove), a double click
// maximises or restores it while its maximise button is shown.
class TitleBar : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TitleBar)
public:
    explicit TitleBar(QWidget *parent);

    TitleBarButton *minBtn = nullptr;
    TitleBarButton *maxBtn = nullptr;
    TitleBarButton *closeBtn = nullptr;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QHBoxLayout *hBoxLayout = nullptr;

private:
    void toggle_max_state();

    // Set while the bar moves the window by hand (no window manager to ask).
    bool m_dragging = false;
    QPoint m_drag_offset;
};

// The title bar that lies over a window split into a picture and a form: 48 px high and
// transparent, the window's icon and title at the left and the buttons at the right,
// following the window's icon and title as they change.
class SplitTitleBar final : public TitleBar
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplitTitleBar)
public:
    explicit SplitTitleBar(QWidget *parent);

    QLabel *iconLabel = nullptr;
    QLabel *titleLabel = nullptr;

private:
    void set_icon(const QIcon &icon);
    void apply_theme();
};

// A top-level window without the system's frame: it keeps a title bar of its own (a
// plain TitleBar until setTitleBar gives another) along its top edge, above its content,
// and can be resized by its edges through the window system.
class FramelessWindow : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FramelessWindow)
public:
    explicit FramelessWindow(QWidget *parent = nullptr);

    TitleBar *titleBar() const { return m_title_bar; }
    // Takes the bar over (the old one is deleted) and lays it over the top edge.
    void setTitleBar(TitleBar *title_bar);
    void setResizeEnabled(bool enabled) { m_resize_enabled = enabled; }
    // What the title bar's maximise button and double click run; a window with its own
    // maximise and restore steps replaces them.
    virtual void maximize_window() { QWidget::showMaximized(); }
    virtual void restore_window() { QWidget::showNormal(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Qt::Edges edges_at(const QPoint &pos) const;

    TitleBar *m_title_bar = nullptr;
    bool m_resize_enabled = true;
    bool m_filter_installed = false;
    bool m_edge_cursor = false;
};

} // namespace fluent
