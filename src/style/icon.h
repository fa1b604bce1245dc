#pragma once

#include <QList>
#include <QString>

#include "fluent/fluent_icon.h"
#include "fluent/style_sheet.h"

// The program's own icons. path() gives the SVG in the resource bundle in the variant
// that suits the theme: ":/tamk/icons/<value>_black.svg" (light) or "_white.svg" (dark).
class Icon final : public fluent::FluentIconBase
{
public:
    enum Member {
        GRID, MENU, TEXT, PRICE, EMOJI_TAB_SYMBOLS, STAR, STOCK, FOREIGN, FUTURE, VIDEO, STUDY, ETF, SET,
        // the chart's drawing tools, named as their overlays on the chart page
        horizontalStraightLine, horizontalRayLine, horizontalSegment, verticalStraightLine,
        verticalRayLine, verticalSegment, straightLine, rayLine, segment, priceLine,
        priceChannelLine, parallelStraightLine, circle, rect, parallelogram, triangle,
        fibonacciLine, fibonacciSegment, fibonacciCircle, fibonacciExtension, gannBox, xabcd,
        abcd, threeWaves, fiveWaves, eightWaves, anyWaves,
    };

    Icon(Member member) // NOLINT: members convert implicitly, as enumeration values do
        : m_member(member)
    {
    }

    Member member() const { return m_member; }
    QString value() const;
    QString path(fluent::Theme theme = fluent::Theme::Auto) const override;

    static const QList<Member> &members();

private:
    Member m_member;
};

// The program's own style sheets, installed beside the program under
// BASE_PATH/assets/qss/<light|dark>/<value>.qss.
class StyleSheet final : public fluent::StyleSheetBase
{
public:
    enum Member { LINK_CARD, SAMPLE_CARD, VIEW_WINDOW, SETTING_INTERFACE, TEACH_WINDOW };

    StyleSheet(Member member) // NOLINT: members convert implicitly, as enumeration values do
        : m_member(member)
    {
    }

    Member member() const { return m_member; }
    QString value() const;
    QString path(fluent::Theme theme = fluent::Theme::Auto) const override;
    std::shared_ptr<const fluent::StyleSheetBase> clone() const override;

private:
    Member m_member;
};
