#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

#include "fluent/frameless_window.h"
#include "teaching/symbol_detail.h"

class QHBoxLayout;
class QVBoxLayout;

namespace fluent {
class StrongBodyLabel;
}

// Where the viewer puts a picture of `image` pixels on a screen of `screen` pixels: a box
// of 0.7 of the smaller of picture and screen on each side (never enlarged), and the
// window's top-left corner at half the free width and a sixth of the free height, both
// from the unrounded box.
struct ViewerPlacement
{
    double box_width = 0;
    double box_height = 0;
    QPoint position;
};
ViewerPlacement viewer_placement(QSize image, QSize screen);

// A pop-up window with one case: its screenshot, fetched from the backend, above its
// detail grid. It has no parent; its opener keeps it and shows it.
class ImageViewer final : public fluent::FramelessWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImageViewer)
public:
    // row: a case record with its "title" (the window title) and "imageUrl".
    explicit ImageViewer(const CaseRow &row, QWidget *parent = nullptr);

    const CaseRow &row() const { return m_row; }
    QString url() const { return m_url; }
    QString title() const { return m_title; }
    fluent::StrongBodyLabel *image_label() const { return m_image_label; }
    SymbolDetail *content() const { return m_content; }
    QWidget *widget() const { return m_widget; }
    // The download's reply: the local file, "" when it failed, null after an error.
    QVariant image_path() const { return m_image_path; }

    void init_ui();
    // Fetches the screenshot, sizes the picture to the primary screen and places the window.
    void download_image();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    CaseRow m_row;
    QString m_url;
    QString m_title;
    QHBoxLayout *m_layout = nullptr;
    QWidget *m_widget = nullptr;
    QVBoxLayout *m_widget_layout = nullptr;
    fluent::StrongBodyLabel *m_image_label = nullptr;
    SymbolDetail *m_content = nullptr;
    QVariant m_image_path;
};
