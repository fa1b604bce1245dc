#pragma once

#include <QLabel>

namespace fluent {

// A label for captions and titles: 14 px semi-bold text, black on the light theme and
// white on the dark one, following theme changes.
class StrongBodyLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StrongBodyLabel)
public:
    explicit StrongBodyLabel(QWidget *parent = nullptr);
    explicit StrongBodyLabel(const QString &text, QWidget *parent = nullptr);

private:
    void apply_theme_color();
};

} // namespace fluent
