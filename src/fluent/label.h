#pragma once

#include <QLabel>

namespace fluent {

// A label of the Fluent type ramp: a fixed pixel size and weight in the application's
// font family, black text in the light theme and white in the dark one, repainted when
// the theme changes.
class FluentLabelBase : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FluentLabelBase)
public:
    // The text colour of the applied theme.
    static QColor text_color();

protected:
    FluentLabelBase(int pixel_size, QFont::Weight weight, const QString &text, QWidget *parent);

private:
    void apply_theme();
};

// 12 px.
class CaptionLabel final : public FluentLabelBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CaptionLabel)
public:
    explicit CaptionLabel(QWidget *parent = nullptr);
    explicit CaptionLabel(const QString &text, QWidget *parent = nullptr);
};

// 14 px.
class BodyLabel final : public FluentLabelBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BodyLabel)
public:
    explicit BodyLabel(QWidget *parent = nullptr);
    explicit BodyLabel(const QString &text, QWidget *parent = nullptr);
};

// 20 px, semi-bold.
class SubtitleLabel final : public FluentLabelBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SubtitleLabel)
public:
    explicit SubtitleLabel(QWidget *parent = nullptr);
    explicit SubtitleLabel(const QString &text, QWidget *parent = nullptr);
};

// 28 px, semi-bold.
class TitleLabel final : public FluentLabelBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TitleLabel)
public:
    explicit TitleLabel(QWidget *parent = nullptr);
    explicit TitleLabel(const QString &text, QWidget *parent = nullptr);
};

} // namespace fluent
