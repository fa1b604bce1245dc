/*
 * Compiles a bare InfoInterface constructor only when the macro is defined.
 */
#include "mainwindow/main_pages.h"

#ifdef VORN_INFO_INTERFACE_STAND_IN
InfoInterface::InfoInterface(QWidget *view_window)
    : QWidget(view_window)
{
    setObjectName(QStringLiteral("infoInterface"));
}
#endif
