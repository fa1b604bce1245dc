#pragma once

#include <QComboBox>

namespace fluent {

// A drop-down choice with the Fluent look: the face of a standard button (33 px high,
// rounded, thin border) with a small chevron at the right; the list opens below it.
class ComboBox final : public QComboBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ComboBox)
public:
    explicit ComboBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void apply_style();
};

} // namespace fluent
