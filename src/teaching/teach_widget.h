#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QWidget>

#include "core/data_frame.h"
#include "teaching/symbol_detail.h"

class BasePandasModel;
class CasePage;
class QButtonGroup;
class QHBoxLayout;
class QModelIndex;
class QVBoxLayout;

namespace fluent {
class FlowLayout;
class TableView;
class TransparentTogglePushButton;
} // namespace fluent

// One toggle button of a case list and the request behind it: a backend request of QX and
// its arguments. An entry with no request stands for the cases of the chart's instrument.
struct CaseListEntry
{
    QString label;
    QString request;
    QVariantList args;
};
using CaseTextMap = QList<CaseListEntry>;

// The case library list of the info panel's "案例库" page: teacher cases by method ("单K",
// "影线", "箱体") or of the chart's instrument ("本品种"), one title line per case. A
// double-click opens the case: the chart switches to its instrument and period, the page
// shows its screenshot and details, and the chart scrolls to its end time. Reloads the
// submitted method's list when a teacher case is announced on techDataSignal.
//
// Built in two phases (create()), so a derived list's text map and first load run during
// construction. The parent is the page; when it is a CasePage, opening a case fills its
// picture label and detail grid.
//
// Loads let pending events run first. A load asked for while one is running (a click
// queued meanwhile) is not run inside it: the running load then loads the label asked
// for last, so the list always ends on the last label asked for.
class TeachWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TeachWidget)
public:
    static TeachWidget *create(QWidget *parent);

    virtual CaseTextMap get_text_map() const;
    virtual void init_data();
    void update_model_data();
    static QString generate_title(const CaseRow &row);
    // The same from the five fields.
    static QString title_of(const QVariant &symbol, const QVariant &name, const QVariant &prion,
                            const QVariant &start, const QVariant &end);
    virtual void change_data(const QString &text);
    void add_button(const QString &text, bool checked = false);
    void on_data_change();
    virtual void after_combine(const QString &kind, const QString &method);
    void on_item_clicked(const QModelIndex &index);
    void scroll_to_time(const QString &time_str);
    void download_image(const QString &url);

    const CaseTextMap &text_map() const { return m_text_map; }
    QWidget *page() const { return m_parent; }
    // No value before the first load and after a reply without value.
    const std::optional<DataFrame> &data() const { return m_data; }
    const DataFrame &model_data() const { return m_model_data; }
    BasePandasModel *model() const { return m_model; }
    const QString &text() const { return m_text; }
    const QVariant &image_path() const { return m_image_path; }
    QButtonGroup *button_group() const { return m_button_group; }
    QWidget *sub_widget() const { return m_sub_widget; }
    fluent::TableView *tableView() const { return m_table_view; }
    // The toggle buttons in order.
    QList<fluent::TransparentTogglePushButton *> buttons() const;

    // "单K线测量法" -> "单K", ...; no value for any other name.
    static std::optional<QString> label_of_method(const QString &method);

protected:
    explicit TeachWidget(QWidget *parent);
    // Phase two: text map, bus, table settings, first load.
    void construct();
    void resizeEvent(QResizeEvent *event) override;

    // The request of a label as the map holds it; "本品种" of the library is the search
    // for the chart's instrument.
    virtual QVariant request_label(const QString &label);
    QVariant run_request(const QString &request, const QVariantList &args);
    const CaseListEntry *entry(const QString &label) const;
    // change_data's steps under the one-load-at-a-time rule.
    void load_label(const QString &text, const std::function<QVariant(const QString &)> &fetch);
    // init_data's steps under the same rule.
    void load_first(const std::function<QVariant(const QString &)> &fetch);

    CaseTextMap m_text_map;
    QWidget *m_parent = nullptr;
    std::optional<DataFrame> m_data;
    BasePandasModel *m_model = nullptr;
    DataFrame m_model_data;
    QString m_text;
    QVariant m_image_path;
    QButtonGroup *m_button_group = nullptr;
    QWidget *m_sub_widget = nullptr;
    fluent::FlowLayout *m_sub_box_layout = nullptr;
    QWidget *m_view_widget = nullptr;
    QHBoxLayout *m_view_box_layout = nullptr;
    fluent::TableView *m_table_view = nullptr;
    QVBoxLayout *m_vbox_layout = nullptr;

private:
    bool m_loading = false;
    std::optional<QString> m_asked; // a label asked for while a load runs
};

// The "我的" list: the user's own cases, in the student collection for the student roles
// and in the teacher collection for every other role; reloads on a student announcement.
class MeWidget final : public TeachWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeWidget)
public:
    static MeWidget *create(QWidget *parent);

    CaseTextMap get_text_map() const override;
    void init_data() override;
    void change_data(const QString &text) override;
    void after_combine(const QString &kind, const QString &method) override;

protected:
    explicit MeWidget(QWidget *parent);
    QVariant request_label(const QString &label) override;
};
