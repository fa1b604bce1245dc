#pragma once

#include <QColor>
#include <QFrame>
#include <QStringList>
#include <QUrl>
#include <QVBoxLayout>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;

namespace fluent {

class ConfigItem;
class FluentIconBase;
class HyperlinkButton;
class PushButton;
class PrimaryPushButton;
class SwitchButton;

// Stacks its widgets top to bottom, each at its preferred height, and grows with them:
// the layout of a settings page's scrolled content.
class ExpandLayout final : public QVBoxLayout
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpandLayout)
public:
    explicit ExpandLayout(QWidget *parent = nullptr);
};

// A row of a settings page: an icon, a title with a content line below it, and room for a
// control at the right (hBoxLayout).
class SettingCard : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingCard)
public:
    SettingCard(const FluentIconBase &icon, const QString &title, const QString &content = QString(),
                QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setContent(const QString &content);
    QString title() const;
    QString content() const;

    QLabel *iconLabel = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *contentLabel = nullptr;
    QHBoxLayout *hBoxLayout = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void apply_theme();

    QString m_light_icon;
    QString m_dark_icon;
};

// A titled group of setting cards.
class SettingCardGroup final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingCardGroup)
public:
    explicit SettingCardGroup(const QString &title, QWidget *parent = nullptr);

    void addSettingCard(QWidget *card);
    QLabel *titleLabel = nullptr;
    QList<QWidget *> cards() const { return m_cards; }

private:
    QVBoxLayout *m_layout = nullptr;
    QList<QWidget *> m_cards;
};

// A card with a push button; clicked() when it is pressed.
class PushSettingCard : public SettingCard
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PushSettingCard)
public:
    PushSettingCard(const QString &text, const FluentIconBase &icon, const QString &title,
                    const QString &content = QString(), QWidget *parent = nullptr);
    QPushButton *button = nullptr;

signals:
    void clicked();

protected:
    PushSettingCard(QPushButton *button, const FluentIconBase &icon, const QString &title, const QString &content,
                    QWidget *parent);
};

// A card with the accent push button.
class PrimaryPushSettingCard final : public PushSettingCard
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PrimaryPushSettingCard)
public:
    PrimaryPushSettingCard(const QString &text, const FluentIconBase &icon, const QString &title,
                           const QString &content = QString(), QWidget *parent = nullptr);
};

// A card with a link button that opens its address in the default browser.
class HyperlinkCard final : public SettingCard
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HyperlinkCard)
public:
    HyperlinkCard(const QUrl &url, const QString &text, const FluentIconBase &icon, const QString &title,
                  const QString &content = QString(), QWidget *parent = nullptr);
    QPushButton *linkButton = nullptr;
    QUrl url() const { return m_url; }

private:
    QUrl m_url;
};

// An on/off switch painted as a pill with a knob, its state named beside it ("开"/"关").
class SwitchButton final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SwitchButton)
public:
    explicit SwitchButton(QWidget *parent = nullptr);
    bool isChecked() const { return m_checked; }
    void setChecked(bool checked); // emits nothing
    QString text() const;
    QSize sizeHint() const override { return {88, 24}; }

signals:
    void checkedChanged(bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_checked = false;
};

// The cards below are bound to a configuration item. On a choice they store the value
// through the configuration (which writes the settings file) and only then announce it;
// when storing fails the card goes back to the stored value and announces nothing.

// A card with an on/off switch bound to a bool item.
class SwitchSettingCard final : public SettingCard
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SwitchSettingCard)
public:
    SwitchSettingCard(const FluentIconBase &icon, const QString &title, const QString &content,
                      ConfigItem *configItem, QWidget *parent = nullptr);
    SwitchButton *switchButton = nullptr;
    bool isChecked() const;
    void setValue(bool checked); // stores it as a choice does

signals:
    void checkedChanged(bool checked);

private:
    ConfigItem *m_item;
};

// A card with one radio button per option of the bound item, texts paired with the
// item's options in order.
class OptionsSettingCard final : public SettingCard
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptionsSettingCard)
public:
    OptionsSettingCard(ConfigItem *configItem, const FluentIconBase &icon, const QString &title,
                       const QString &content, const QStringList &texts, QWidget *parent = nullptr);
    QList<QRadioButton *> buttons() const { return m_buttons; }
    void setValue(const QVariant &value); // stores it as a choice does
    ConfigItem *configItem() const { return m_item; }

signals:
    void optionChanged(fluent::ConfigItem *item);

private:
    void choose(int index);
    void show_stored();

    ConfigItem *m_item;
    QVariantList m_options;
    QList<QRadioButton *> m_buttons;
    QButtonGroup *m_group = nullptr;
};

// A card that chooses between the default theme colour and a custom one picked in a
// colour dialog.
class CustomColorSettingCard final : public SettingCard
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomColorSettingCard)
public:
    CustomColorSettingCard(ConfigItem *configItem, const FluentIconBase &icon, const QString &title,
                           const QString &content = QString(), QWidget *parent = nullptr);
    QRadioButton *defaultRadioButton = nullptr;
    QRadioButton *customRadioButton = nullptr;
    QPushButton *chooseColorButton = nullptr;
    void setColor(const QColor &color); // stores it as a choice does

signals:
    void colorChanged(const QColor &color);

private:
    void show_stored();

    ConfigItem *m_item;
};

} // namespace fluent
