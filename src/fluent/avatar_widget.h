#pragma once

#include <QPixmap>
#include <QWidget>

namespace fluent {

// A picture drawn as a circle of the given radius (the widget is twice the radius
// across); an empty picture draws a plain circle.
class AvatarWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AvatarWidget)
public:
    explicit AvatarWidget(const QString &path = QString(), QWidget *parent = nullptr);
    explicit AvatarWidget(const QPixmap &image, QWidget *parent = nullptr);

    void setRadius(int radius);
    int radius() const { return m_radius; }
    void setImage(const QString &path);
    void setImage(const QPixmap &image);
    const QPixmap &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_image;
    int m_radius = 48;
};

} // namespace fluent
