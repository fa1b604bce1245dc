#pragma once

#include <QWidget>

class InfoInterface;
class QButtonGroup;
class QHBoxLayout;

namespace fluent {
class TransparentTogglePushButton;
}

// The info panel's tab bar: four toggle buttons "明细", "教学", "案例库" and "我的" in an
// exclusive group, which show the panel's pages 0 to 3. "明细" is checked at start, and
// clicking the checked button again keeps it checked.
class ButtonWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ButtonWidget)
public:
    // info: the panel whose pages the buttons show, also the parent.
    explicit ButtonWidget(InfoInterface *info = nullptr);

    InfoInterface *info() const { return m_info; }
    QButtonGroup *button_group() const { return m_button_group; }
    fluent::TransparentTogglePushButton *button_1() const { return m_button_1; }
    fluent::TransparentTogglePushButton *button_2() const { return m_button_2; }
    fluent::TransparentTogglePushButton *button_3() const { return m_button_3; }
    fluent::TransparentTogglePushButton *button_4() const { return m_button_4; }

private:
    InfoInterface *m_info = nullptr;
    QHBoxLayout *m_layout = nullptr;
    QButtonGroup *m_button_group = nullptr;
    fluent::TransparentTogglePushButton *m_button_1 = nullptr;
    fluent::TransparentTogglePushButton *m_button_2 = nullptr;
    fluent::TransparentTogglePushButton *m_button_3 = nullptr;
    fluent::TransparentTogglePushButton *m_button_4 = nullptr;
};
