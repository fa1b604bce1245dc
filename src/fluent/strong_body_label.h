#pragma once

#include "fluent/label.h"

namespace fluent {

// 14 px semi-bold: captions and table titles.
class StrongBodyLabel final : public FluentLabelBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StrongBodyLabel)
public:
    explicit StrongBodyLabel(QWidget *parent = nullptr);
    explicit StrongBodyLabel(const QString &text, QWidget *parent = nullptr);
};

} // namespace fluent
