#pragma once

#include <QFrame>

// A card: a rounded rectangle in the theme's card colours, asked of the theme at every
// paint, behind whatever the frame holds. The frame draws no frame line of its own.
class BaseFrame : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BaseFrame)
public:
    explicit BaseFrame(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
