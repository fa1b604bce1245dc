#pragma once

#include <QProgressBar>

namespace fluent {

// A thin Fluent progress bar: a hairline track across the whole width and, over it, a
// rounded bar in the theme colour as long as the value's share of the range. No text.
// Colours follow the applied theme and the theme colour at paint time.
class ProgressBar final : public QProgressBar
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProgressBar)
public:
    explicit ProgressBar(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace fluent
