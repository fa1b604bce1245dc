#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace fluent {

// A busy indicator without a known end: an arc of the theme colour that turns and
// grows and shrinks without pause over a faint track. It animates only while it is
// visible, so a hidden ring costs nothing.
class IndeterminateProgressRing final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IndeterminateProgressRing)
public:
    explicit IndeterminateProgressRing(QWidget *parent = nullptr);

    int strokeWidth() const { return m_stroke_width; }
    void setStrokeWidth(int width);
    // Whether the ring is turning (it turns while shown).
    bool isAnimating() const { return m_timer.isActive(); }

    QSize sizeHint() const override { return {80, 80}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_stroke_width = 6;
};

} // namespace fluent
