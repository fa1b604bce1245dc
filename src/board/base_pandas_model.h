#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QList>

#include "core/data_frame.h"

// The table models behind the client's tables. A model shows the very DataFrame its owner
// keeps (it holds a pointer, never a copy: a copy would detach from the owner's frame on
// the owner's next write), so the owner must outlive the model or hand it a new frame
// first. The owner writes cells and calls update_data (a full reset) afterwards; the
// model itself writes only the check cell of a tick.
//
// Cells are addressed by position; column names serve only as header texts.

// The text a table shows for a cell: a text as it is, a whole number in decimal, a
// floating-point number in the shortest form that reads back to it, always with a fraction
// or an exponent ("2.0", "0.35", "1e-05", "1e+16"), a missing number "nan", infinities
// "inf" and "-inf", a bool "True" or "False", no value "None".
QString cell_text(const QVariant &cell);

// A read-only text table over a frame.
class BasePandasModel : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BasePandasModel)
public:
    explicit BasePandasModel(DataFrame *data, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A full reset onto `new_data` (which may be the frame already shown).
    virtual void update_data(DataFrame *new_data);

    DataFrame *frame() const { return m_data; }

protected:
    DataFrame *m_data = nullptr;
};

// A text table whose column 0 is a check cell the user can tick: the tick is written into
// the owner's frame as true or false and announced by one dataChanged for that cell.
class ButtonTableModel : public BasePandasModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ButtonTableModel)
public:
    using BasePandasModel::BasePandasModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
};

// The quote board's model: columns start_color_col..end_color_col of a row are painted
// red, green or in the neutral colour by the sign of the row's value at color_index. No
// colour shows before the first update_data, so a freshly built board does not flash the
// colours of half-filled rows.
class MainTableModel : public ButtonTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainTableModel)
public:
    explicit MainTableModel(DataFrame *data, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void update_data(DataFrame *new_data) override;

    // Announces cells that the owner changed in place (a live merge) by one dataChanged
    // for the rectangle around them; column 0 is never announced (its dataChanged means a
    // tick). Ends the uncoloured state like update_data.
    void notify_cells(const QList<DataFrame::CellChange> &changes);

    bool is_initializing() const { return m_is_initializing; }
    QColor textColor() const { return m_text_color; }

protected:
    bool m_is_initializing = true;
    QColor m_text_color;
    QColor m_red_color{217, 76, 88};
    QColor m_green_color{8, 166, 140};
    int m_color_index = 3;
    int m_start_color_col = 3;
    int m_end_color_col = 10;
};

// The index board's model: colours positions 3 to 16.
class IndexTableModel final : public MainTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IndexTableModel)
public:
    explicit IndexTableModel(DataFrame *data, QObject *parent = nullptr);
};
