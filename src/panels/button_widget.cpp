/*
 * Builds a row of toggle buttons and ties each to one page of the info panel. The button group
 * handles which one is checked, while the click handlers only switch the page.
 */
#include "panels/button_widget.h"

#include <QButtonGroup>
#include <QHBoxLayout>

#include "fluent/font.h"
#include "fluent/push_buttons.h"
#include "panels/info_interface.h"

ButtonWidget::ButtonWidget(InfoInterface *info)
    : QWidget(info)
    , m_info(info)
{
    m_layout = new QHBoxLayout(this);
    m_button_group = new QButtonGroup(this);
    setFixedHeight(50);

    const auto make = [this](const QString &label) {
        auto *button = new fluent::TransparentTogglePushButton(label, this);
        button->setFixedHeight(25);
        button->setMinimumWidth(50);
        fluent::setFont(button, 12);
        return button;
    };
    m_button_1 = make(QStringLiteral("明细"));
    // setChecked sends no clicked signal, so no page is switched here; the panel's stack starts on
    // its first page, which matches.
    m_button_1->setChecked(true);
    m_button_2 = make(QStringLiteral("教学"));
    m_button_3 = make(QStringLiteral("案例库"));
    m_button_4 = make(QStringLiteral("我的"));

    for (auto *button : {m_button_1, m_button_2, m_button_3, m_button_4})
        m_layout->addWidget(button);
    for (auto *button : {m_button_1, m_button_2, m_button_3, m_button_4})
        m_button_group->addButton(button);

    // Passing m_info as the context ends these connections when the panel is destroyed, so no
    // handler runs on a dead panel.
    if (m_info != nullptr) {
        connect(m_button_1, &QAbstractButton::clicked, m_info, [this] { m_info->show_page_symbol(); });
        connect(m_button_2, &QAbstractButton::clicked, m_info, [this] { m_info->show_page_study(); });
        connect(m_button_3, &QAbstractButton::clicked, m_info, [this] { m_info->show_page_teach(); });
        connect(m_button_4, &QAbstractButton::clicked, m_info, [this] { m_info->show_page_me(); });
    }
}
