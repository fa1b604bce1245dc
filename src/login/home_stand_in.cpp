/*
 * Shows the program name above the account name in a plain window, with equal stretches keeping
 * the pair at mid-height.
 */
#include "login/home_stand_in.h"

#include <QCloseEvent>
#include <QIcon>
#include <QVBoxLayout>

#include "core/config.h"
#include "fluent/label.h"
#include "settings/theme.h"

HomeStandIn::HomeStandIn(const QString &username, QWidget *parent)
    : QWidget(parent)
    , m_username(username)
{
    setObjectName(QStringLiteral("homeStandIn"));
    // The theme's window background, as the login window has it.
    setAttribute(Qt::WA_StyledBackground);
    // The theme is read once, so a later switch does not recolour an open window. The class
    // selector keeps the rule off the labels.
    setStyleSheet(fluent::isDarkTheme() ? QStringLiteral("HomeStandIn{background: #272727}")
                                        : QStringLiteral("HomeStandIn{background: #f9f9f9}"));
    setWindowTitle(APP_NAME);
    setWindowIcon(QIcon(ICON_URL()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    auto *title = new fluent::SubtitleLabel(APP_NAME, this);
    auto *name = new fluent::BodyLabel(username, this);
    name->setObjectName(QStringLiteral("usernameLabel"));
    layout->addStretch(1);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(name, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    resize(640, 400);
}

void HomeStandIn::closeEvent(QCloseEvent *event)
{
    // Emitted before the window is hidden, so directly connected slots run while it still exists
    // and is open.
    emit closing();
    event->accept();
}
