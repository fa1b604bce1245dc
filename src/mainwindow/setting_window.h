#pragma once

#include "fluent/scroll_area.h"

class QLabel;

namespace fluent {
class CustomColorSettingCard;
class ExpandLayout;
class HyperlinkCard;
class OptionsSettingCard;
class PrimaryPushSettingCard;
class PushSettingCard;
class SettingCardGroup;
class SwitchSettingCard;
} // namespace fluent

// The settings page: data folder, Mica, theme, theme colour, display scale, help link and
// version notice. Every choice is stored (and the settings file written) when it is made;
// theme, colour and Mica apply at once, the scale at the next start, which a short notice
// says. A choice that cannot be stored (folder or file) leaves the old value in the
// settings and on its card, and is logged.
class SettingWindow final : public fluent::ScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingWindow)
public:
    explicit SettingWindow(QWidget *parent = nullptr);

    // The data-folder choice after the folder dialog: an empty folder (cancelled) or the
    // current one changes nothing.
    void choose_download_folder(const QString &folder);

    QWidget *scrollWidget = nullptr;
    fluent::ExpandLayout *expandLayout = nullptr;
    QLabel *settingLabel = nullptr;
    fluent::SettingCardGroup *musicInThisPCGroup = nullptr;
    fluent::PushSettingCard *downloadFolderCard = nullptr;
    fluent::SettingCardGroup *personalGroup = nullptr;
    fluent::SwitchSettingCard *micaCard = nullptr;
    fluent::OptionsSettingCard *themeCard = nullptr;
    fluent::CustomColorSettingCard *themeColorCard = nullptr;
    fluent::OptionsSettingCard *zoomCard = nullptr;
    fluent::SettingCardGroup *aboutGroup = nullptr;
    fluent::HyperlinkCard *helpCard = nullptr;
    fluent::PrimaryPushSettingCard *aboutCard = nullptr;

private:
    void initWidget();
    void initLayout();
    void connectSignalToSlot();
    void showRestartTooltip();
    void onDownloadFolderCardClicked();
};
