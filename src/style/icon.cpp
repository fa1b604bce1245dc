/*
 * Turns icon and style sheet members into file paths. The member's number is the index into a
 * table of file stems, and path() puts folder, theme variant and extension around the stem.
 * Nothing here checks that the file exists.
 */
#include "style/icon.h"

#include "core/config.h"
#include "settings/qconfig.h"

namespace {

// Pairs a member with its file stem; members() reads the first, Icon::value() the second.
struct IconEntry
{
    Icon::Member member;
    const char *value;
};

// Members in order with the stem of their file in the bundle.
constexpr IconEntry kIcons[] = {
    {Icon::GRID, "Grid"},
    {Icon::MENU, "Menu"},
    {Icon::TEXT, "Text"},
    {Icon::PRICE, "Price"},
    {Icon::EMOJI_TAB_SYMBOLS, "EmojiTabSymbols"},
    {Icon::STAR, "Star"},
    {Icon::STOCK, "Stock"},
    {Icon::FOREIGN, "For"},
    {Icon::FUTURE, "Future"},
    {Icon::VIDEO, "Video"},
    {Icon::STUDY, "Study"},
    {Icon::ETF, "etf"},
    {Icon::SET, "Set"},
    {Icon::horizontalStraightLine, "horizontalStraightLine"},
    {Icon::horizontalRayLine, "horizontalRayLine"},
    {Icon::horizontalSegment, "horizontalSegment"},
    {Icon::verticalStraightLine, "verticalStraightLine"},
    {Icon::verticalRayLine, "verticalRayLine"},
    {Icon::verticalSegment, "verticalSegment"},
    {Icon::straightLine, "straightLine"},
    {Icon::rayLine, "rayLine"},
    {Icon::segment, "segment"},
    {Icon::priceLine, "priceLine"},
    {Icon::priceChannelLine, "priceChannelLine"},
    {Icon::parallelStraightLine, "parallelStraightLine"},
    {Icon::circle, "circle"},
    {Icon::rect, "rect"},
    {Icon::parallelogram, "parallelogram"},
    {Icon::triangle, "triangle"},
    {Icon::fibonacciLine, "fibonacciLine"},
    {Icon::fibonacciSegment, "fibonacciSegment"},
    {Icon::fibonacciCircle, "fibonacciCircle"},
    {Icon::fibonacciExtension, "fibonacciExtension"},
    {Icon::gannBox, "gannBox"},
    {Icon::xabcd, "xabcd"},
    {Icon::abcd, "abcd"},
    {Icon::threeWaves, "threeWaves"},
    {Icon::fiveWaves, "fiveWaves"},
    {Icon::eightWaves, "eightWaves"},
    {Icon::anyWaves, "anyWaves"},
};
// Icon::value() indexes the table without a range check, so a member lacking an entry would read
// past its end. Only the count is compared (anyWaves is 39, so 40 entries); the order has to be
// kept by hand.
static_assert(std::size(kIcons) == Icon::anyWaves + 1, "every Icon member has its entry");

// The order must be that of StyleSheet::Member, whose number is the index: TEACH_WINDOW is 4 and
// gives "teach_window".
constexpr const char *kStyleSheets[] = {"link_card", "sample_card", "view_window", "setting_interface",
                                        "teach_window"};

} // namespace

QString Icon::value() const
{
    return QLatin1String(kIcons[m_member].value);
}

QString Icon::path(fluent::Theme theme) const
{
    // FOREIGN has the stem "For", so its light variant is ":/tamk/icons/For_black.svg".
    return QStringLiteral(":/tamk/icons/") + value() + QLatin1Char('_') + fluent::getIconColor(theme)
        + QStringLiteral(".svg");
}

const QList<Icon::Member> &Icon::members()
{
    // Built from kIcons at the first call and kept until the program ends, so the returned
    // reference stays valid.
    static const QList<Member> all = [] {
        QList<Member> list;
        for (const IconEntry &e : kIcons)
            list << e.member;
        return list;
    }();
    return all;
}

QString StyleSheet::value() const
{
    return QLatin1String(kStyleSheets[m_member]);
}

QString StyleSheet::path(fluent::Theme theme) const
{
    // Auto stands for the theme applied now, so the folder is always light or dark.
    const fluent::Theme applied = theme == fluent::Theme::Auto ? fluent::qconfig().theme() : theme;
    // Any theme but Dark falls to the light folder. VIEW_WINDOW under Dark gives
    // assets/qss/dark/view_window.qss below BASE_PATH().
    const QString folder = applied == fluent::Theme::Dark ? QStringLiteral("dark") : QStringLiteral("light");
    return BASE_PATH() + QStringLiteral("/assets/qss/") + folder + QLatin1Char('/') + value() + QStringLiteral(".qss");
}

std::shared_ptr<const fluent::StyleSheetBase> StyleSheet::clone() const
{
    // The copy is a full StyleSheet behind the base pointer, so it keeps its member and this
    // class's path() and may outlive the original.
    return std::make_shared<StyleSheet>(*this);
}
