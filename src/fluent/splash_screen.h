#pragma once

#include <QIcon>
#include <QWidget>

namespace fluent {

// Covers its parent window while the window is being built: the window's background with
// an icon in the middle. It follows the parent's size only when told (resize); close()
// takes it away.
class SplashScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplashScreen)
public:
    explicit SplashScreen(const QIcon &icon, QWidget *parent = nullptr);

    void setIconSize(const QSize &size);
    QSize iconSize() const { return m_icon_size; }
    void setIcon(const QIcon &icon);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon m_icon;
    QSize m_icon_size{96, 96};
};

} // namespace fluent
