/*
 * Sets style sheets on widgets and sets them again when the configuration signals a new theme or
 * theme colour. Texts come by two routes: StyleSheetBase::apply reads a file and fills in colours,
 * while the two free setters keep a light and a dark text as dynamic properties of the widget.
 * Either route sets the sheet at once and then, unless apply was given a fixed theme, leaves a
 * closure with the registry that builds the text anew at a refresh.
 */
#include "fluent/style_sheet.h"

#include <algorithm>
#include <functional>
#include <memory>

#include <QFile>
#include <QPointer>
#include <QWidget>

#include "settings/qconfig.h"

namespace fluent {

namespace {

// Keeps hue and alpha and scales the other two. The clamp matters because fromHsvF rejects values
// above 1: a full value of 1.0 times 1.15 stays 1.0.
QColor shade(const QColor &color, double saturation_factor, double value_factor)
{
    float h = 0, s = 0, v = 0, a = 0;
    color.getHsvF(&h, &s, &v, &a);
    return QColor::fromHsvF(h, std::clamp(float(s * saturation_factor), 0.0f, 1.0f),
                            std::clamp(float(v * value_factor), 0.0f, 1.0f), a);
}

// Keeps the widgets that asked for a themed style sheet and sets it again when the
// theme or its colour changes. Widgets that go away drop out by themselves.
class StyleSheetRegistry final : public QObject
{
public:
    static StyleSheetRegistry &instance()
    {
        static StyleSheetRegistry registry;
        return registry;
    }

    void add(QWidget *widget, std::function<QString()> source)
    {
        watch(qconfig());
        m_entries.push_back({widget, std::move(source)});
    }

private:
    void watch(QConfig &config)
    {
        // Every add comes through here, so a known configuration must return early; a second
        // connection would run refresh twice per signal.
        if (m_config == &config)
            return;
        if (m_config)
            m_config->disconnect(this);
        m_config = &config;
        connect(&config, &QConfig::themeChanged, this, [this] { refresh(); });
        connect(&config, &QConfig::themeColorChanged, this, [this] { refresh(); });
    }

    void refresh()
    {
        // Must come before the loop, which uses each pointer unchecked. Entries run in the order
        // they were added, so of two for one widget the later sheet stays.
        std::erase_if(m_entries, [](const Entry &e) { return e.widget.isNull(); });
        for (const Entry &e : m_entries)
            e.widget->setStyleSheet(e.source());
    }

    struct Entry
    {
        QPointer<QWidget> widget;
        std::function<QString()> source;
    };
    std::vector<Entry> m_entries;
    QPointer<QConfig> m_config;
};

// Dynamic properties that hold a widget's two style-sheet pairs.
constexpr char kLightBase[] = "fluentLightQss";
constexpr char kDarkBase[] = "fluentDarkQss";
constexpr char kLightCustom[] = "lightCustomQss";
constexpr char kDarkCustom[] = "darkCustomQss";
constexpr char kRegistered[] = "fluentThemedQss";

QString composed_sheet(const QWidget *widget)
{
    const bool dark = isDarkTheme();
    // A property that was never set reads as an empty string, so either pair works alone. The
    // custom text comes last so that its rules win over equally specific ones.
    return widget->property(dark ? kDarkBase : kLightBase).toString()
        + widget->property(dark ? kDarkCustom : kLightCustom).toString();
}

void set_sheet_pair(QWidget *widget, const char *light_key, const char *dark_key, const QString &light_qss,
                    const QString &dark_qss)
{
    if (widget == nullptr)
        return;
    widget->setProperty(light_key, light_qss);
    widget->setProperty(dark_key, dark_qss);
    widget->setStyleSheet(composed_sheet(widget));
    // One entry per widget is enough for both pairs, since its closure reads the properties afresh
    // each time.
    if (widget->property(kRegistered).toBool())
        return;
    widget->setProperty(kRegistered, true);
    // The registry's closure can outlive the widget, so it holds a guarded pointer.
    QPointer<QWidget> guarded(widget);
    StyleSheetRegistry::instance().add(widget, [guarded] { return guarded ? composed_sheet(guarded) : QString(); });
}

} // namespace

void setThemedStyleSheet(QWidget *widget, const QString &light_qss, const QString &dark_qss)
{
    set_sheet_pair(widget, kLightBase, kDarkBase, light_qss, dark_qss);
}

void setCustomStyleSheet(QWidget *widget, const QString &light_qss, const QString &dark_qss)
{
    set_sheet_pair(widget, kLightCustom, kDarkCustom, light_qss, dark_qss);
}

QString apply_theme_color(const QString &qss, const QColor &color)
{
    QString out = qss;
    out.replace(QStringLiteral("--ThemeColorPrimary"), color.name());
    // For k = 2 the light shade has saturation times 0.7 and value times 1.1, the dark one
    // saturation times 1.1 and value times 0.8.
    for (int k = 1; k <= 3; ++k) {
        out.replace(QStringLiteral("--ThemeColorLight%1").arg(k),
                    shade(color, 1.0 - 0.15 * k, 1.0 + 0.05 * k).name());
        out.replace(QStringLiteral("--ThemeColorDark%1").arg(k),
                    shade(color, 1.0 + 0.05 * k, 1.0 - 0.1 * k).name());
    }
    return out;
}

QString StyleSheetBase::content(Theme theme) const
{
    QFile file(path(theme));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return apply_theme_color(QString::fromUtf8(file.readAll()), themeColor());
}

void StyleSheetBase::apply(QWidget *widget, Theme theme) const
{
    if (widget == nullptr)
        return;
    widget->setStyleSheet(content(theme));
    if (theme != Theme::Auto)
        return; // a sheet pinned to one theme does not follow theme changes
    // The caller's sheet object may be gone by the next theme change, so the closure owns a copy.
    std::shared_ptr<const StyleSheetBase> sheet = clone();
    StyleSheetRegistry::instance().add(widget, [sheet] { return sheet->content(Theme::Auto); });
}

} // namespace fluent
