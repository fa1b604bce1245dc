/*
 * Builds the settings page as a scrolling column of card groups and passes changes on to the rest
 * of the program. The constructor creates the cards, then initWidget() sets up the scroll area,
 * the layout and the connections, in that order, so every card exists before it is placed or
 * connected. Most setting cards are handed their config item, while the folder card is a plain
 * button whose value this class stores itself. Theme changes are applied directly; the Mica switch
 * goes out over the signal bus to the main window.
 */
#include "mainwindow/setting_window.h"

#include <QFileDialog>
#include <QLabel>

#include "core/config.h"
#include "core/logger.h"
#include "core/signal_bus.h"
#include "fluent/fluent_icon.h"
#include "fluent/info_bar.h"
#include "fluent/setting_card.h"
#include "mainwindow/mainwindow_log.h"
#include "style/icon.h"

using fluent::FluentIcon;

SettingWindow::SettingWindow(QWidget *parent)
    : fluent::ScrollArea(parent)
{
    setObjectName(QStringLiteral("settingWindow"));
    // Created without a parent; setWidget() in initWidget() hands it to the scroll area, which
    // owns it from then on.
    scrollWidget = new QWidget();
    expandLayout = new fluent::ExpandLayout(scrollWidget);
    // A child of the page and not of scrollWidget, so the heading stays in place while the cards
    // scroll.
    settingLabel = new QLabel(QStringLiteral("设置"), this);

    musicInThisPCGroup = new fluent::SettingCardGroup(QStringLiteral("个人目录"), scrollWidget);
    // Shows the folder stored at construction; later changes reach the card only through
    // choose_download_folder().
    downloadFolderCard = new fluent::PushSettingCard(
        QStringLiteral("选择文件夹"), FluentIcon(FluentIcon::DOWNLOAD),
        QStringLiteral("请设置较大的盘符，保存此目录可防止个人数据丢失"), cfg().get(cfg().downloadFolder).toString(),
        musicInThisPCGroup);

    personalGroup = new fluent::SettingCardGroup(QStringLiteral("个性化"), scrollWidget);
    micaCard = new fluent::SwitchSettingCard(FluentIcon(FluentIcon::TRANSPARENT), QStringLiteral("云母效果"),
                                             QStringLiteral("Windows11窗口特有的背景融合效果"), &cfg().micaEnabled,
                                             personalGroup);
    themeCard = new fluent::OptionsSettingCard(
        &cfg().themeMode, FluentIcon(FluentIcon::BRUSH), QStringLiteral("应用主题"), QStringLiteral("调整你的应用外观"),
        {QStringLiteral("浅色"), QStringLiteral("深色"), QStringLiteral("跟随系统设置")}, personalGroup);
    themeColorCard = new fluent::CustomColorSettingCard(&cfg().themeColor, FluentIcon(FluentIcon::PALETTE),
                                                        QStringLiteral("主题颜色"),
                                                        QStringLiteral("调整你的应用的主题颜色"), personalGroup);
    zoomCard = new fluent::OptionsSettingCard(
        &cfg().dpiScale, FluentIcon(FluentIcon::ZOOM), QStringLiteral("大屏模式"), QStringLiteral("调整小部件和字体的大小"),
        {QStringLiteral("100%"), QStringLiteral("125%"), QStringLiteral("150%"), QStringLiteral("175%"),
         QStringLiteral("200%"), QStringLiteral("跟随系统设置")},
        personalGroup);

    aboutGroup = new fluent::SettingCardGroup(QStringLiteral("关于"), scrollWidget);
    helpCard = new fluent::HyperlinkCard(QUrl(HELP_URL()), QStringLiteral("打开帮助页面"), FluentIcon(FluentIcon::HELP),
                                         QStringLiteral("帮助"),
                                         QStringLiteral("发现新功能并了解岚枢律动系统的使用技巧"), aboutGroup);
    aboutCard = new fluent::PrimaryPushSettingCard(
        QStringLiteral("官方网站"), FluentIcon(FluentIcon::INFO), QStringLiteral("关于"),
        QStringLiteral("© 版权所有 ") + QString::number(YEAR) + QStringLiteral(", ") + AUTHOR
            + QStringLiteral(". 当前版本 ") + VERSION,
        aboutGroup);

    initWidget();
}

void SettingWindow::initWidget()
{
    resize(1000, 800);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The 80 pixels at the top keep the scrolling cards clear of the heading, which initLayout()
    // places at y = 30.
    setViewportMargins(0, 80, 0, 20);
    setWidget(scrollWidget);
    // Lets the content follow the page's width, which matters because the horizontal scroll bar is
    // switched off.
    setWidgetResizable(true);
    scrollWidget->setObjectName(QStringLiteral("scrollWidget"));
    settingLabel->setObjectName(QStringLiteral("settingLabel"));
    // Comes after the object names are set, so that rules selecting by name can match.
    StyleSheet(StyleSheet::SETTING_INTERFACE).apply(this);
    // The card stays visible on other systems but cannot be switched there.
    micaCard->setEnabled(isWin11());
    initLayout();
    connectSignalToSlot();
}

void SettingWindow::initLayout()
{
    settingLabel->move(36, 30);
    musicInThisPCGroup->addSettingCard(downloadFolderCard);
    personalGroup->addSettingCard(micaCard);
    personalGroup->addSettingCard(themeCard);
    personalGroup->addSettingCard(themeColorCard);
    personalGroup->addSettingCard(zoomCard);
    aboutGroup->addSettingCard(helpCard);
    aboutGroup->addSettingCard(aboutCard);
    expandLayout->setSpacing(28);
    expandLayout->setContentsMargins(36, 10, 36, 0);
    // The order of these calls is the order of the groups from top to bottom.
    expandLayout->addWidget(musicInThisPCGroup);
    expandLayout->addWidget(personalGroup);
    expandLayout->addWidget(aboutGroup);
}

void SettingWindow::connectSignalToSlot()
{
    connect(&cfg(), &fluent::QConfig::appRestartSig, this, &SettingWindow::showRestartTooltip);
    connect(downloadFolderCard, &fluent::PushSettingCard::clicked, this, &SettingWindow::onDownloadFolderCardClicked);
    // The signal carries the item, not its value, so the theme is read back from the config; the
    // new choice has to be stored there before the signal is emitted.
    connect(themeCard, &fluent::OptionsSettingCard::optionChanged, this,
            [](fluent::ConfigItem *item) { fluent::setTheme(cfg().get(*item).value<fluent::Theme>()); });
    connect(themeColorCard, &fluent::CustomColorSettingCard::colorChanged, this,
            [](const QColor &color) { fluent::setThemeColor(color); });
    // Signal to signal: the bus repeats the switch's new state, and
    // MainWindow::connectSignalToSlot() links it to setMicaEffectEnabled().
    connect(micaCard, &fluent::SwitchSettingCard::checkedChanged, &signalBus(), &SignalBus::micaEnableChanged);
}

void SettingWindow::showRestartTooltip()
{
    fluent::InfoBar::success(QStringLiteral("升级成功"), QStringLiteral("设置成功，重启后生效"), Qt::Horizontal, true,
                             1500, fluent::InfoBarPosition::TOP_RIGHT, this);
}

void SettingWindow::onDownloadFolderCardClicked()
{
    // Without a documents folder the start path is empty, and the dialog opens in the working
    // directory.
    const QString start = get_user_documents_dir().value_or(QString());
    // Cancelling the dialog gives an empty string, which choose_download_folder() ignores.
    choose_download_folder(QFileDialog::getExistingDirectory(this, QStringLiteral("选择文件夹"), start));
}

void SettingWindow::choose_download_folder(const QString &folder)
{
    // Choosing the current folder again returns here too, so nothing is written.
    if (folder.isEmpty() || cfg().get(cfg().downloadFolder).toString() == folder)
        return;
    // The card's text changes only after a successful save. On failure the path is logged and the
    // card goes on showing the previous folder.
    if (!cfg().set(cfg().downloadFolder, folder)) {
        logger::error(lcMainWindow, QStringLiteral("数据目录保存失败: ") + folder);
        return;
    }
    downloadFolderCard->setContent(folder);
}
