#pragma once

// What the screens of the chart view's parts share: the window that lays the parts out
// side by side as the chart view does, the code lists fetched first (as the login does, so
// a double-click finds an instrument's digits), and the pictures of a walk.

#include <cstdio>

#include <QDir>
#include <QPainter>
#include <QSplitter>
#include <QVBoxLayout>

#include "backend/request_launcher.h"
#include "settings/theme.h"

namespace harness {

// Parts added left to right with no handles between them, on the window's background.
class ChartViewParts : public QWidget
{
public:
    explicit ChartViewParts(const QString &title)
    {
        setWindowTitle(title);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(0);
        m_splitter = new QSplitter(Qt::Horizontal, this);
        m_splitter->setHandleWidth(0);
        layout->addWidget(m_splitter);
    }

protected:
    QSplitter *splitter() const { return m_splitter; }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), fluent::isDarkTheme() ? QColor(39, 39, 39) : QColor(249, 249, 249));
    }

private:
    QSplitter *m_splitter = nullptr;
};

// Downloads every market's code list; a failure is told on standard error.
inline void fetch_codes(const char *screen)
{
    const QString codes = QX().request(QStringLiteral("fetch_all_codes")).toString();
    if (codes != QLatin1String("操作成功"))
        std::fprintf(stderr, "%s: code lists: %s\n", screen, qPrintable(codes));
}

// Saves a picture of `window` as DIR/NAME.png.
inline void save_picture(QWidget &window, const QString &dir, const char *name, const char *screen)
{
    const QString file = QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    if (!window.grab().save(file))
        std::fprintf(stderr, "%s: cannot save %s\n", screen, qPrintable(file));
}

} // namespace harness
