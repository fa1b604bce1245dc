/*
 * Builds the rows of a settings page: cards with icon, title and description on the left and a
 * control on the right, gathered in titled groups. SettingCard lays out the common part and ends
 * hBoxLayout with a stretch, so a control that a subclass appends sits at the right edge. Cards
 * with a ConfigItem treat qconfig() as the truth: a change is written there first, the control is
 * matched to the result, and the signal goes out after a successful write. Label colours sit in
 * palettes and are set again on a theme change; painted parts read the theme while painting.
 */
#include "fluent/setting_card.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>

#include "fluent/fluent_icon.h"
#include "fluent/font.h"
#include "fluent/push_buttons.h"
#include "platform/platform.h"
#include "settings/qconfig.h"
#include "settings/theme.h"

namespace fluent {

namespace {

QColor text_color(bool secondary = false)
{
    if (isDarkTheme())
        return secondary ? QColor(206, 206, 206) : QColor(Qt::white);
    return secondary ? QColor(96, 96, 96) : QColor(Qt::black);
}

void paint_text(QWidget *label, bool secondary)
{
    // Works on a copy, so the other colour roles stay as they are, and hands it back with
    // setPalette, which also repaints the label. The colour is fixed from then on, so callers
    // repeat this when the theme changes.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, text_color(secondary));
    label->setPalette(pal);
}

// A flat link-coloured button (the hyperlink card's).
class LinkButton final : public QPushButton
{
public:
    LinkButton(const QString &text, QWidget *parent)
        : QPushButton(text, parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        fluent::setFont(this, 14);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QColor color = themeColor();
        if (isDown())
            color = color.darker(120);
        painter.setPen(color);
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (underMouse()) {
            const int w = fontMetrics().horizontalAdvance(text());
            // Centred text has its baseline near (height + ascent - descent) / 2, so this line
            // falls a little below it: height 32 and ascent 14 give y = 25.
            const int y = (height() + fontMetrics().ascent()) / 2 + 2;
            painter.drawLine((width() - w) / 2, y, (width() + w) / 2, y);
        }
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 24, 32}; }
};

} // namespace

// ---- ExpandLayout --------------------------------------------------------------------

ExpandLayout::ExpandLayout(QWidget *parent)
    : QVBoxLayout(parent)
{
    // Keeps the cards together at the top when the parent is taller than they need.
    setAlignment(Qt::AlignTop);
}

// ---- SettingCard ---------------------------------------------------------------------

SettingCard::SettingCard(const FluentIconBase &icon, const QString &title, const QString &content, QWidget *parent)
    : QFrame(parent)
    , m_light_icon(icon.path(Theme::Light))
    , m_dark_icon(icon.path(Theme::Dark))
{
    setMinimumHeight(70);
    iconLabel = new QLabel(this);
    iconLabel->setFixedSize(16, 16);
    titleLabel = new QLabel(title, this);
    contentLabel = new QLabel(content, this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    contentLabel->setObjectName(QStringLiteral("contentLabel"));
    fluent::setFont(titleLabel, 14);
    fluent::setFont(contentLabel, 12);
    // A hidden label takes no room in the layout, so a card without a description shows its title
    // centred on its own.
    contentLabel->setVisible(!content.isEmpty());

    hBoxLayout = new QHBoxLayout(this);
    hBoxLayout->setContentsMargins(16, 10, 16, 10);
    hBoxLayout->setSpacing(0);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(titleLabel);
    texts->addWidget(contentLabel);
    texts->setAlignment(Qt::AlignVCenter);
    hBoxLayout->addWidget(iconLabel, 0, Qt::AlignVCenter);
    hBoxLayout->addSpacing(16);
    hBoxLayout->addLayout(texts, 0);
    hBoxLayout->addSpacing(16);
    hBoxLayout->addStretch(1);
    // Needs the labels and both icon paths, so it comes after they are set up.
    apply_theme();
    connect(&qconfig(), &QConfig::themeChanged, this, &SettingCard::apply_theme);
}

void SettingCard::setTitle(const QString &title)
{
    titleLabel->setText(title);
}

void SettingCard::setContent(const QString &content)
{
    contentLabel->setText(content);
    // Repeats the constructor's rule, since a description can become empty or appear later.
    contentLabel->setVisible(!content.isEmpty());
}

QString SettingCard::title() const
{
    return titleLabel->text();
}

QString SettingCard::content() const
{
    return contentLabel->text();
}

void SettingCard::apply_theme()
{
    paint_text(titleLabel, false);
    paint_text(contentLabel, true);
    // The label holds a finished pixmap that knows nothing of the theme, so it has to be made
    // again from the matching file.
    const QIcon icon(isDarkTheme() ? m_dark_icon : m_light_icon);
    iconLabel->setPixmap(icon.pixmap(16, 16));
    // A disabled label draws its pixmap greyed. Disabling it explicitly sticks to the label even
    // after the card is enabled again, so changeEvent must come back here to lift it.
    iconLabel->setEnabled(isEnabled());
    update();
}

void SettingCard::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // Also arrives when a parent of the card is enabled or disabled, not just the card itself.
    if (event->type() == QEvent::EnabledChange)
        apply_theme();
}

void SettingCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    painter.setPen(dark ? QColor(0, 0, 0, 48) : QColor(0, 0, 0, 19));
    painter.setBrush(dark ? QColor(255, 255, 255, 13) : QColor(255, 255, 255, 170));
    // Inset by half a pixel so that the outline, centred on its path, isn't clipped at the
    // widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// ---- SettingCardGroup ----------------------------------------------------------------

SettingCardGroup::SettingCardGroup(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    titleLabel = new QLabel(title, this);
    fluent::setFont(titleLabel, 20, QFont::DemiBold);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(titleLabel);
    m_layout->addSpacing(12);
    paint_text(titleLabel, false);
    // The label is the context object, so the connection ends with it and the lambda can't touch a
    // deleted label.
    connect(&qconfig(), &QConfig::themeChanged, titleLabel, [this] { paint_text(titleLabel, false); });
}

void SettingCardGroup::addSettingCard(QWidget *card)
{
    card->setParent(this);
    // The gap goes in front of every card but the first, so none trails after the last: three
    // cards get two gaps.
    if (!m_cards.isEmpty())
        m_layout->addSpacing(2);
    m_layout->addWidget(card);
    m_cards.append(card);
}

// ---- PushSettingCard -----------------------------------------------------------------

PushSettingCard::PushSettingCard(const QString &text, const FluentIconBase &icon, const QString &title,
                                 const QString &content, QWidget *parent)
    : PushSettingCard(new PushButton(text), icon, title, content, parent)
{
}

PushSettingCard::PushSettingCard(QPushButton *push_button, const FluentIconBase &icon, const QString &title,
                                 const QString &content, QWidget *parent)
    : SettingCard(icon, title, content, parent)
    , button(push_button)
{
    // The text constructors pass in a button made without a parent; from here on the card owns it.
    button->setParent(this);
    hBoxLayout->addWidget(button, 0, Qt::AlignRight | Qt::AlignVCenter);
    connect(button, &QAbstractButton::clicked, this, &PushSettingCard::clicked);
}

// Differs just in the kind of button; placing it and forwarding its clicks are left to the
// constructor that takes a ready button.
PrimaryPushSettingCard::PrimaryPushSettingCard(const QString &text, const FluentIconBase &icon, const QString &title,
                                               const QString &content, QWidget *parent)
    : PushSettingCard(new PrimaryPushButton(text), icon, title, content, parent)
{
}

// ---- HyperlinkCard -------------------------------------------------------------------

HyperlinkCard::HyperlinkCard(const QUrl &url, const QString &text, const FluentIconBase &icon, const QString &title,
                             const QString &content, QWidget *parent)
    : SettingCard(icon, title, content, parent)
    , m_url(url)
{
    linkButton = new LinkButton(text, this);
    hBoxLayout->addWidget(linkButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    // The address is read from the card when the click comes, not captured when the card is built.
    connect(linkButton, &QAbstractButton::clicked, this, [this] { platform::open_in_browser(m_url); });
}

// ---- SwitchButton --------------------------------------------------------------------

SwitchButton::SwitchButton(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    fluent::setFont(this, 14);
    connect(&qconfig(), &QConfig::themeChanged, this, qOverload<>(&QWidget::update));
}

void SwitchButton::setChecked(bool checked)
{
    // Sets the state without emitting checkedChanged. SwitchSettingCard relies on this to put the
    // switch back to the stored value without starting another write.
    m_checked = checked;
    update();
}

QString SwitchButton::text() const
{
    return m_checked ? QStringLiteral("开") : QStringLiteral("关");
}

void SwitchButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must be inside the switch, so dragging the mouse off it before letting go
    // cancels the click.
    if (event->button() != Qt::LeftButton || !isEnabled() || !rect().contains(event->position().toPoint()))
        return;
    // The switch flips before anyone is told; a listener that can't accept the change has to set
    // it back, as SwitchSettingCard::setValue does.
    m_checked = !m_checked;
    update();
    emit checkedChanged(m_checked);
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const bool dark = isDarkTheme();
    // Applies to everything drawn after it, so pill, knob and text fade together.
    if (!isEnabled())
        painter.setOpacity(0.4);
    // The radius of 9.5 used below is half the height of 19, which makes the ends full half
    // circles.
    const QRectF pill(0.5, 2.5, 40, 19);
    if (m_checked) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor());
    } else {
        painter.setPen(dark ? QColor(255, 255, 255, 150) : QColor(0, 0, 0, 130));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawRoundedRect(pill, 9.5, 9.5);
    // The knob is 11 wide and keeps 4 free on its outer side: when on it runs from 25.5 to 36.5 in
    // a pill that ends at 40.5, when off it starts at 4.5.
    const double knob_x = m_checked ? pill.right() - 15 : pill.left() + 4;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_checked ? (dark ? QColor(Qt::black) : QColor(Qt::white))
                               : (dark ? QColor(255, 255, 255, 200) : QColor(0, 0, 0, 156)));
    painter.drawEllipse(QRectF(knob_x, pill.top() + 4, 11, 11));
    painter.setPen(text_color());
    painter.drawText(QRectF(50, 0, width() - 50, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- SwitchSettingCard ---------------------------------------------------------------

SwitchSettingCard::SwitchSettingCard(const FluentIconBase &icon, const QString &title, const QString &content,
                                     ConfigItem *configItem, QWidget *parent)
    : SettingCard(icon, title, content, parent)
    , m_item(configItem)
{
    switchButton = new SwitchButton(this);
    hBoxLayout->addWidget(switchButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    // Without an item nothing is loaded or stored, and the card merely reports changes of its
    // switch.
    if (m_item != nullptr)
        switchButton->setChecked(qconfig().get(*m_item).toBool());
    connect(switchButton, &SwitchButton::checkedChanged, this, &SwitchSettingCard::setValue);
}

bool SwitchSettingCard::isChecked() const
{
    return switchButton->isChecked();
}

void SwitchSettingCard::setValue(bool checked)
{
    if (m_item != nullptr) {
        // Already stored, so there is no write and no signal, but the switch is still matched to
        // the value in case it showed something else.
        if (qconfig().get(*m_item).toBool() == checked) {
            switchButton->setChecked(checked);
            return;
        }
        if (!qconfig().set(*m_item, checked)) {
            // The write failed. After a click the switch has already flipped: with false stored it
            // now shows true, and this takes it back to false.
            switchButton->setChecked(qconfig().get(*m_item).toBool());
            return;
        }
    }
    // Needed for calls from code, where the switch hasn't moved yet; after a click it changes
    // nothing.
    switchButton->setChecked(checked);
    emit checkedChanged(checked);
}

// ---- OptionsSettingCard --------------------------------------------------------------

OptionsSettingCard::OptionsSettingCard(ConfigItem *configItem, const FluentIconBase &icon, const QString &title,
                                       const QString &content, const QStringList &texts, QWidget *parent)
    : SettingCard(icon, title, content, parent)
    , m_item(configItem)
{
    // The choices come from the item's own validator. With another kind of validator the cast
    // gives null and no options are taken over. The item is used without a null check here, so
    // unlike the switch card this one requires it.
    if (const auto *options = dynamic_cast<const OptionsValidator *>(&m_item->validator()))
        m_options = options->options();
    m_group = new QButtonGroup(this);
    auto *column = new QVBoxLayout();
    column->setSpacing(6);
    column->setContentsMargins(0, 0, 0, 0);
    // Texts and options are paired by position and the shorter list decides: three texts for two
    // options make two buttons.
    for (int i = 0; i < texts.size() && i < m_options.size(); ++i) {
        auto *button = new QRadioButton(texts.at(i), this);
        fluent::setFont(button, 14);
        // The id is the option's index, which idClicked later hands to choose.
        m_group->addButton(button, i);
        m_buttons.append(button);
        column->addWidget(button);
    }
    hBoxLayout->addLayout(column);
    // Room for every option, one row each.
    setMinimumHeight(qMax(70, 24 + 26 * int(m_buttons.size())));
    // Checking a button from code doesn't emit idClicked, so showing the stored value can't lead
    // back into choose and write again.
    show_stored();
    connect(m_group, &QButtonGroup::idClicked, this, &OptionsSettingCard::choose);
    connect(&qconfig(), &QConfig::themeChanged, this, [this] {
        for (QRadioButton *button : m_buttons)
            paint_text(button, false);
    });
    for (QRadioButton *button : m_buttons)
        paint_text(button, false);
}

void OptionsSettingCard::show_stored()
{
    const QVariant stored = qconfig().get(*m_item);
    for (int i = 0; i < m_options.size() && i < m_buttons.size(); ++i) {
        // When the stored value matches no option, the loop runs out and the buttons stay as they
        // were.
        if (same_value(m_options.at(i), stored)) {
            // The group is exclusive, so this also unchecks the button that was marked before.
            m_buttons.at(i)->setChecked(true);
            return;
        }
    }
}

void OptionsSettingCard::choose(int index)
{
    if (index < 0 || index >= m_options.size())
        return;
    setValue(m_options.at(index));
}

void OptionsSettingCard::setValue(const QVariant &value)
{
    // Clicking the option that is already stored ends here, without a write or a signal.
    if (same_value(qconfig().get(*m_item), value)) {
        show_stored();
        return;
    }
    if (!qconfig().set(*m_item, value)) {
        // The clicked button is already marked although the write failed, so the mark has to go
        // back to the stored option.
        show_stored();
        return;
    }
    // Reads the item back instead of using the argument, so the buttons show what is really
    // stored.
    show_stored();
    emit optionChanged(m_item);
}

// ---- CustomColorSettingCard ----------------------------------------------------------

CustomColorSettingCard::CustomColorSettingCard(ConfigItem *configItem, const FluentIconBase &icon,
                                               const QString &title, const QString &content, QWidget *parent)
    : SettingCard(icon, title, content, parent)
    , m_item(configItem)
{
    defaultRadioButton = new QRadioButton(QStringLiteral("默认颜色"), this);
    customRadioButton = new QRadioButton(QStringLiteral("自定义颜色"), this);
    chooseColorButton = new PushButton(QStringLiteral("选择颜色"), this);
    // Puts both buttons in one exclusive group, so checking one clears the other.
    auto *group = new QButtonGroup(this);
    group->addButton(defaultRadioButton);
    group->addButton(customRadioButton);
    auto *column = new QVBoxLayout();
    column->setSpacing(6);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(defaultRadioButton);
    auto *custom_row = new QHBoxLayout();
    custom_row->addWidget(customRadioButton);
    custom_row->addSpacing(12);
    custom_row->addWidget(chooseColorButton);
    column->addLayout(custom_row);
    hBoxLayout->addLayout(column);
    for (QRadioButton *button : {defaultRadioButton, customRadioButton}) {
        fluent::setFont(button, 14);
        paint_text(button, false);
    }
    connect(&qconfig(), &QConfig::themeChanged, this, [this] {
        paint_text(defaultRadioButton, false);
        paint_text(customRadioButton, false);
    });
    // Just sets states: setChecked emits no clicked signal, so none of the handlers connected
    // below can be set off by it.
    show_stored();
    connect(defaultRadioButton, &QAbstractButton::clicked, this,
            [this] { setColor(m_item->default_value().value<QColor>()); });
    // Choosing custom stores nothing yet, it merely unlocks the colour button. The item keeps its
    // default until a colour is picked, so show_stored would mark the default again.
    connect(customRadioButton, &QAbstractButton::clicked, this, [this] { chooseColorButton->setEnabled(true); });
    connect(chooseColorButton, &QAbstractButton::clicked, this, [this] {
        // Opens with the stored colour selected and waits for the user. Cancelling returns an
        // invalid colour, which leaves the setting untouched.
        const QColor chosen = QColorDialog::getColor(qconfig().get(*m_item).value<QColor>(), window(),
                                                     QStringLiteral("选择颜色"));
        if (chosen.isValid())
            setColor(chosen);
    });
}

void CustomColorSettingCard::show_stored()
{
    // No separate flag records the choice; it follows from comparing the stored colour with the
    // default. Picking exactly the default colour in the dialog therefore marks the default
    // button.
    const bool is_default = same_value(qconfig().get(*m_item), m_item->default_value());
    defaultRadioButton->setChecked(is_default);
    customRadioButton->setChecked(!is_default);
    chooseColorButton->setEnabled(!is_default);
}

void CustomColorSettingCard::setColor(const QColor &color)
{
    if (same_value(qconfig().get(*m_item), color)) {
        // Still needed when nothing changes: after a click on custom and a pick of the default
        // colour that is already stored, this moves the mark back to default and locks the colour
        // button.
        show_stored();
        return;
    }
    if (!qconfig().set(*m_item, color)) {
        // The write failed, so the buttons return to the stored colour and no signal goes out.
        show_stored();
        return;
    }
    show_stored();
    emit colorChanged(color);
}

} // namespace fluent
