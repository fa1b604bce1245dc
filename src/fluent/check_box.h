#pragma once

#include <QCheckBox>

class QPainter;

namespace fluent {

// Draws the Fluent check box face into `box` (an 18-px square fits): the theme colour
// with a mark while ticked, a faint outlined face otherwise. Shared by CheckBox and the
// check cells of item views.
void paint_check_indicator(QPainter &painter, const QRectF &box, Qt::CheckState state, bool enabled = true,
                           bool down = false, bool hover = false);

// A check box with the Fluent look: a rounded 18-px box, filled with the theme colour and
// showing a check mark while ticked; text after it in the theme's text colour.
class CheckBox final : public QCheckBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CheckBox)
public:
    explicit CheckBox(QWidget *parent = nullptr);
    explicit CheckBox(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};

} // namespace fluent
