#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

namespace fluent {

enum class InfoBarPosition { TOP, TOP_RIGHT, BOTTOM_RIGHT };

// A short, non-modal notice laid over the top of its parent: an icon in the kind's
// colour, a bold title and a text. It closes itself after `duration` ms (never when
// duration is negative) and is deleted then.
class InfoBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InfoBar)
public:
    enum class Kind { Information, Success, Warning, Error };

    InfoBar(Kind kind, const QString &title, const QString &content, int duration, QWidget *parent);

    // A success notice on the parent, shown at once.
    static InfoBar *success(const QString &title, const QString &content, Qt::Orientation orient = Qt::Horizontal,
                            bool isClosable = true, int duration = 1000,
                            InfoBarPosition position = InfoBarPosition::TOP_RIGHT, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    QString title() const;
    QString content() const;
    int duration() const { return m_duration; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    Kind m_kind;
    int m_duration;
    InfoBarPosition m_position = InfoBarPosition::TOP_RIGHT;
    QLabel *m_title = nullptr;
    QLabel *m_content = nullptr;
    QTimer m_timer;
};

} // namespace fluent
