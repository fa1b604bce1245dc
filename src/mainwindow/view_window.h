#pragma once

#include <QWidget>

class ChartInterface;
class InfoInterface;
class QHBoxLayout;
class QSplitter;
class SelectInterface;

// The chart page: the watchlist panel, the chart card and the info panel side by side in
// a splitter without handles. Only the chart shows at first and only it changes width
// with the page; the side panels are shown and hidden on request. The chart tool bar and
// the study panel reach it as their window's property "view_window".
class ViewWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ViewWindow)
    Q_PROPERTY(QObject *chart READ chart_object CONSTANT)
public:
    explicit ViewWindow(QWidget *parent = nullptr);

    void init_ui();
    Q_INVOKABLE void show_info();
    Q_INVOKABLE void close_info();
    Q_INVOKABLE void show_select();

    SelectInterface *select = nullptr;
    ChartInterface *chart = nullptr;
    InfoInterface *info = nullptr;
    QSplitter *splitter = nullptr;
    QHBoxLayout *layout = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QObject *chart_object() const;
};
