#pragma once

#include <optional>

#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include "backend/case_record.h"

class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QVBoxLayout;
class SymbolDetail;

namespace fluent {
class PrimaryPushButton;
class StrongBodyLabel;
class TextEdit;
class TransparentTogglePushButton;
} // namespace fluent

// The prediction composer of the info panel's "教学" page: turns what the chart shows
// into a shared case. "截图" photographs the chart card (saved under the data folder's
// "Screenshot" and put on the clipboard) and asks the chart for its visible range; the
// answer looks up the one measurement drawing of the chart's period, uploads the picture
// and shows the assembled case; "提交" sends it to the student or teacher collection and
// announces it on techDataSignal. "重试" (and every instrument change) resets the panel.
//
// The chart card is the "chart" property of the top-level window's "view_window".
//
// One case is one screenshot: the range answer is paired with the screenshot it answers
// (its instrument and period); an answer after the chart moved to another instrument or
// period, or with no screenshot waiting, builds nothing. The reset drops the held case,
// so nothing is ever sent twice by accident, and "提交" with no case sends nothing.
class StudyWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StudyWidget)
public:
    explicit StudyWidget(QWidget *page_study);

    // Empties the panel for a new attempt; drops the held case.
    void init_obj_text();
    // Photographs the chart card and asks the chart for its visible range.
    void take_screenshot();
    // The chart's answer: the first and last visible bar times in milliseconds, as text.
    void get_range(const QString &from_time, const QString &to_time);
    // Finds the one measurement drawing of the screenshot's period and builds the case.
    void get_overlay();
    // Uploads the screenshot and builds the case from the drawing found.
    void set_data();
    // Shows the held case.
    void set_obj_text();
    void showDialog(const QString &title, const QString &content);
    // "提交".
    void on_combine_clicked();
    // Announces the submitted case: (kind, method) on techDataSignal.
    void send_update_table();

    // The file name a screenshot of instrument `code` gets at `stamp`: the code with path
    // separators, ".." and control characters made "_", so the file stays in its folder.
    static QString screenshot_name(const QString &code, const QString &stamp);
    // The size the picture label takes for a picture: its current width, and the height
    // that keeps the picture's proportions, at most 300.
    static QSize picture_label_size(QSize image, int label_width);
    // "study" for the student roles, "tech" for every other role.
    static QString case_kind(const QString &role);

    QWidget *page_study() const { return m_page_study; }
    const std::optional<QString> &filepath() const { return m_filepath; }
    const std::optional<QString> &from_time() const { return m_from_time; }
    const std::optional<QString> &to_time() const { return m_to_time; }
    const std::optional<QJsonObject> &overlay() const { return m_overlay; }
    const std::optional<CaseRecord> &data() const { return m_data; }

    QWidget *head_widget() const { return m_head_widget; }
    fluent::StrongBodyLabel *head_label() const { return m_head_label; }
    QLabel *label() const { return m_label; }
    SymbolDetail *label_widget() const { return m_label_widget; }
    fluent::TextEdit *text_edit() const { return m_text_edit; }
    fluent::PrimaryPushButton *button_1() const { return m_button_1; }
    fluent::TransparentTogglePushButton *button_2() const { return m_button_2; }
    fluent::PrimaryPushButton *button_3() const { return m_button_3; }

private:
    // What a screenshot was taken of; its range answer must be about the same.
    struct Shot
    {
        QString code;
        QString name;
        QString market;
        QString prion;
        bool written = false; // the file is on disk, whole
        QImage image;         // the picture itself
    };
    QWidget *chart_card() const;
    static bool is_measurement(const QJsonObject &overlay);

    QWidget *m_page_study = nullptr;
    std::optional<QString> m_filepath;
    std::optional<QString> m_from_time;
    std::optional<QString> m_to_time;
    std::optional<QJsonObject> m_overlay;
    std::optional<CaseRecord> m_data;
    std::optional<Shot> m_waiting; // a screenshot whose range answer has not come yet
    std::optional<Shot> m_shot;    // the screenshot the lookup works on

    QVBoxLayout *m_layout = nullptr;
    QWidget *m_head_widget = nullptr;
    QHBoxLayout *m_head_box_layout = nullptr;
    fluent::StrongBodyLabel *m_head_label = nullptr;
    QLabel *m_label = nullptr;
    SymbolDetail *m_label_widget = nullptr;
    fluent::TextEdit *m_text_edit = nullptr;
    QWidget *m_button_widget = nullptr;
    QHBoxLayout *m_button_box_layout = nullptr;
    fluent::PrimaryPushButton *m_button_1 = nullptr;
    fluent::TransparentTogglePushButton *m_button_2 = nullptr;
    fluent::PrimaryPushButton *m_button_3 = nullptr;
    QSpacerItem *m_spacer = nullptr;
};
