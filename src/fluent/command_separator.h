#pragma once

#include <QWidget>

namespace fluent {

// The thin vertical line that parts groups of buttons in a command bar. Its height
// matches a command button (30 px), so in a row of buttons the line sits in the middle.
class CommandSeparator final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommandSeparator)
public:
    explicit CommandSeparator(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace fluent
