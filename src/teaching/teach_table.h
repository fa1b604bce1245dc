#pragma once

#include <optional>
#include <utility>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantHash>

#include "core/data_frame.h"
#include "fluent/card_widget.h"

class BasePandasModel;
class QButtonGroup;
class QHBoxLayout;
class QVBoxLayout;

namespace fluent {
class FlowLayout;
class StrongBodyLabel;
class TableView;
} // namespace fluent

// A card's text map: one toggle button per label, in this order, each with the request it
// makes: a list operation of QX and that operation's one argument.
using TextMap = QList<std::pair<QString, QStringList>>;

// A card of the teaching page: title strip, one toggle button per label of its text map,
// and a two-column list of the chosen label's rows, loaded by a blocking request through
// QX. The course card lists course videos (title, publish date); a double-click plays one
// in a VideoPlayer. TeachTable is the same card over shared cases.
//
// The card is built in two phases: the constructor of the class actually made runs the
// first load once the whole object exists, so a derived card's first load already uses
// its own columns.
class VideoTable : public fluent::CardWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VideoTable)
public:
    VideoTable(const QString &title, TextMap text_map, QWidget *parent = nullptr);
    ~VideoTable() override;

    // Reloads the list for `text` (a label of the text map); the buttons stay as they are.
    // A label the map lacks is logged and changes nothing.
    void change_data(const QString &text);
    // Applies the column rule: column 1 150 px, column 0 the rest of the viewport.
    void adjustFirstColumnWidth(int index = 0);

    const TextMap &text_map() const { return m_text_map; }
    // The rows of the last request; no value when it gave no result.
    const std::optional<DataFrame> &data() const { return m_data; }
    const DataFrame &model_data() const { return m_model_data; }
    BasePandasModel *model() const { return m_model; }
    // The label whose rows were last asked for.
    const QString &text() const { return m_text; }
    // The pop-up the last double-click opened, while it is open.
    QWidget *viewer() const { return m_viewer; }
    QButtonGroup *button_group() const { return m_button_group; }
    fluent::TableView *tableView() const { return m_table_view; }
    fluent::StrongBodyLabel *label() const { return m_label; }

    // Derives model_data from data (the list's columns); the caller resets the model.
    virtual void update_model_data();

protected:
    struct DeferLoad
    {
    };
    // Builds the card without loading; the derived constructor calls finish_build().
    VideoTable(const QString &title, TextMap text_map, QWidget *parent, DeferLoad);
    // The second phase: first load, column rule, connections.
    void finish_build();

    // A double-click on a list cell.
    virtual void on_item_clicked(const QModelIndex &index);

    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    std::optional<DataFrame> m_data;
    DataFrame m_model_data;
    QPointer<QWidget> m_viewer;

private:
    void init_data();
    void add_button(const QString &text, bool checked = false);
    void on_data_change();
    // One request for `label`; false when the label is not in the map.
    bool load(const QString &label);

    TextMap m_text_map;
    BasePandasModel *m_model = nullptr;
    QString m_text;
    QButtonGroup *m_button_group = nullptr;
    QWidget *m_head_widget = nullptr;
    QHBoxLayout *m_head_box_layout = nullptr;
    fluent::StrongBodyLabel *m_label = nullptr;
    QWidget *m_sub_widget = nullptr;
    fluent::FlowLayout *m_sub_box_layout = nullptr;
    QWidget *m_view_widget = nullptr;
    QHBoxLayout *m_view_box_layout = nullptr;
    fluent::TableView *m_table_view = nullptr;
    QVBoxLayout *m_v_box_layout = nullptr;
    // A load runs pending events first; a label asked for meanwhile waits here and is
    // loaded next, so the list ends on the label asked for last.
    bool m_loading = false;
    std::optional<QString> m_pending;
};

// A case card: the list shows each case's one-line title and its author; a double-click
// opens the case in an ImageViewer.
class TeachTable final : public VideoTable
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TeachTable)
public:
    TeachTable(const QString &text, TextMap text_map, QWidget *parent = nullptr);

    // "symbol - name - period name   startTime 至 endTime", each value in its text form; a
    // value the row lacks reads None, as does the name of a period PRION_NAME lacks.
    static QString generate_title(const QVariantHash &row);

    void update_model_data() override;

protected:
    void on_item_clicked(const QModelIndex &index) override;
};
