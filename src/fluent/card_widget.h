#pragma once

#include <QFrame>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace fluent {

// A thin horizontal line across a card, between its header and its body.
class CardSeparator final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CardSeparator)
public:
    explicit CardSeparator(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A plain card: a rounded face in the card colours of the applied theme (asked at every
// paint) with a faint outline, behind whatever it holds.
class SimpleCardWidget : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimpleCardWidget)
public:
    explicit SimpleCardWidget(QWidget *parent = nullptr);

    void setBorderRadius(int radius);
    int borderRadius() const { return m_border_radius; }

    // The face colour of the applied theme.
    static QColor backgroundColor();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_border_radius = 5;
};

// A card with a 48 px header row (a title, then whatever a subclass adds to
// headerLayout), a separator line and a body (viewLayout, margins 24), top to bottom in
// vBoxLayout.
class HeaderCardWidget : public SimpleCardWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HeaderCardWidget)
public:
    explicit HeaderCardWidget(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;

    QWidget *headerView() const { return m_header_view; }
    QLabel *headerLabel() const { return m_header_label; }
    CardSeparator *separator() const { return m_separator; }
    QWidget *view() const { return m_view; }
    QVBoxLayout *vBoxLayout() const { return m_v_box_layout; }
    QHBoxLayout *headerLayout() const { return m_header_layout; }
    QHBoxLayout *viewLayout() const { return m_view_layout; }

private:
    void apply_theme();

    QWidget *m_header_view = nullptr;
    QLabel *m_header_label = nullptr;
    CardSeparator *m_separator = nullptr;
    QWidget *m_view = nullptr;
    QVBoxLayout *m_v_box_layout = nullptr;
    QHBoxLayout *m_header_layout = nullptr;
    QHBoxLayout *m_view_layout = nullptr;
};

// A card that answers the mouse: a little lighter while the mouse is over it and darker
// while it is pressed; it announces a click.
class CardWidget : public SimpleCardWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CardWidget)
public:
    explicit CardWidget(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hover = false;
    bool m_pressed = false;
};

} // namespace fluent
