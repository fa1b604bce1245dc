#pragma once

#include <QWebEngineView>

// The web view that shows the chart page inside the chart card. Made once, by the card.
// When it is made it prepares its window for a web view inside a frameless window (the
// acrylic window or the Fluent main window becomes translucent, and the main window renews
// its frameless state) and applies the configured theme and theme colour to the whole
// application, without saving them.
class FramelessWebEngineView final : public QWebEngineView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FramelessWebEngineView)
public:
    explicit FramelessWebEngineView(QWidget *parent);
};
