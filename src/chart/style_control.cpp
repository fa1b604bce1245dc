/*
 * Assembles the chart page from bundled resources, loads it into the card's web page and later
 * restyles it by sending short script statements through the card. init_chart joins the script
 * files into one injected script, fills the HTML template with the style sheet and the start-up
 * statements, and loads the result. The later changes don't touch the document: each one produces
 * a statement, mostly with PageCall, and hands it to the card's run_js. The page is taken from the
 * card's web view at construction, so that view must exist before this object does.
 */
#include "chart/style_control.h"

#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "chart/chart_defs.h"
#include "chart/chart_interface.h"
#include "chart/frameless_web_engine_view.h"
#include "chart/page_call.h"
#include "core/vocabulary.h"
#include "settings/theme.h"

using chart::PageCall;
using fluent::JsonWriter;

namespace {

const QString kPageDir = QStringLiteral(":/chart/page/");

// Decodes the whole file as UTF-8. On failure *error, if given, becomes "path: reason"; on success
// it is left untouched. An empty file is a success and gives an empty string, not nullopt.
std::optional<QString> read_resource(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error != nullptr)
            *error = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

// Fills the template's placeholders in one pass over the template, so a placeholder-like
// text inside an inserted part is left alone.
QString fill_template(const QString &tmpl, const QList<std::pair<QString, QString>> &parts)
{
    QString out;
    // Room for the template plus one copy of each value, which is enough when no placeholder
    // occurs more than once.
    qsizetype size = tmpl.size();
    for (const auto &part : parts)
        size += part.second.size();
    out.reserve(size);
    qsizetype pos = 0;
    while (pos < tmpl.size()) {
        qsizetype next = -1;
        const std::pair<QString, QString> *found = nullptr;
        // Picks the placeholder that starts earliest at or after pos, whatever its place in the
        // list. In "<style>{chartCss}</style>{contentJs}" the first round finds {chartCss} at 7,
        // copies the 7 characters before it, adds the value and goes on at 17. A placeholder must
        // not be empty, because pos moves on by its length.
        for (const auto &part : parts) {
            const qsizetype at = tmpl.indexOf(part.first, pos);
            if (at >= 0 && (next < 0 || at < next)) {
                next = at;
                found = &part;
            }
        }
        // No placeholder is left, so the rest of the template is copied as it stands. A
        // placeholder missing from the template is not reported; its value is simply not used.
        if (found == nullptr) {
            out.append(QStringView(tmpl).mid(pos));
            break;
        }
        out.append(QStringView(tmpl).mid(pos, next - pos));
        out.append(found->second);
        pos = next + found->first.size();
    }
    return out;
}

// The names chart_candle_style accepts; any other is logged and not sent to the page.
const QStringList &candle_types()
{
    static const QStringList types{QStringLiteral("candle_solid"), QStringLiteral("candle_stroke"),
                                   QStringLiteral("candle_up_stroke"), QStringLiteral("candle_down_stroke"),
                                   QStringLiteral("ohlc"), QStringLiteral("area")};
    return types;
}

// Writes four members into the object that is open in the writer, so "offset" gives offsetLeft,
// offsetTop, offsetRight and offsetBottom. The numbers go left, top, right, bottom, unlike the CSS
// order, which starts at the top.
void margins(JsonWriter &w, const char *prefix, int left, int top, int right, int bottom)
{
    const QString p = QString::fromLatin1(prefix);
    w.key(p + QStringLiteral("Left")).value(left);
    w.key(p + QStringLiteral("Top")).value(top);
    w.key(p + QStringLiteral("Right")).value(right);
    w.key(p + QStringLiteral("Bottom")).value(bottom);
}

// Here setStyles gets a theme name as a text; the other callers pass it an object with single
// style values.
QString theme_script(bool dark)
{
    return PageCall("chart.setStyles").arg(dark ? "dark" : "light").text();
}

QString locale_script()
{
    return PageCall("chart.setLocale").arg("zh-CN").text();
}

QString bar_space_script()
{
    return PageCall("chart.setBarSpace").arg(10).text();
}

// The candle pane: its height options, and a price axis that does not zoom when it is
// scrolled or dragged.
QString pane_options_script()
{
    return PageCall("chart.setPaneOptions")
        .object([](JsonWriter &w) {
            w.key(QStringLiteral("id")).value("candle_pane");
            w.key(QStringLiteral("height")).value(100);
            w.key(QStringLiteral("minHeight")).value(3);
            w.key(QStringLiteral("dragEnabled")).value(true);
            w.key(QStringLiteral("gap")).begin_object();
            w.key(QStringLiteral("top")).value(0.2).key(QStringLiteral("bottom")).value(0.1);
            w.end_object();
            w.key(QStringLiteral("axisOptions")).begin_object();
            w.key(QStringLiteral("name")).value("default");
            w.key(QStringLiteral("scrollZoomEnabled")).value(false);
            w.end_object();
        })
        .text();
}

} // namespace

// The card becomes the QObject parent and so deletes this object. The two theme statements are
// built once here, ready for chart_theme to send.
StyleControl::StyleControl(ChartInterface *chart)
    : QObject(chart)
    , m_chart(chart)
    , m_page(chart->webView()->page())
    , m_dark_theme(theme_script(true))
    , m_light_theme(theme_script(false))
    , m_bar_style(set_bar_style())
    , m_chart_bar_space(bar_space_script())
    , m_chart_locale(locale_script())
    , m_scroll_enable(pane_options_script())
{
}

void StyleControl::slot(const QString &verb, const QString &argument)
{
    if (verb == QLatin1String("change_k"))
        chart_candle_style(argument);
}

// Only returns the statement; nothing reaches the page until the text is run there.
QString StyleControl::set_bar_style()
{
    return PageCall("chart.setStyles")
        .object([](JsonWriter &w) {
            w.key(QStringLiteral("candle")).begin_object().key(QStringLiteral("bar")).begin_object();
            const std::pair<const char *, const char *> states[] = {
                {"up", "#F92855"}, {"down", "#2DC08E"}, {"noChange", "#888888"}};
            // Each state yields three members with one colour, for example upColor, upBorderColor
            // and upWickColor, so a candle's body, border and wick match.
            for (const auto &[state, color] : states) {
                const QString s = QString::fromLatin1(state);
                w.key(s + QStringLiteral("Color")).value(color);
                w.key(s + QStringLiteral("BorderColor")).value(color);
                w.key(s + QStringLiteral("WickColor")).value(color);
            }
            w.end_object().end_object();
        })
        .text();
}

void StyleControl::set_toptip(const QString &name, const QString &code, const QString &prion)
{
    const QString period = PRION_NAME().value(prion).value_or(prion);
    const QString colon = QStringLiteral("：");
    // The first three rows hold finished text, so this method must be called again when the
    // instrument or the period changes. In the others the chart library replaces "{open}" and the
    // like with the values of the bar being shown. The colon is part of the value, not of the
    // title.
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("品种"), colon + name},   {QStringLiteral("代码"), colon + code},
        {QStringLiteral("周期"), colon + period}, {QStringLiteral("time"), QStringLiteral("{time}")},
        {QStringLiteral("open"), QStringLiteral("{open}")},   {QStringLiteral("high"), QStringLiteral("{high}")},
        {QStringLiteral("low"), QStringLiteral("{low}")},     {QStringLiteral("close"), QStringLiteral("{close}")},
        {QStringLiteral("volume"), QStringLiteral("{volume}")},
    };
    const QString script = PageCall("chart.setStyles")
                               .object([&](JsonWriter &w) {
                                   // object() has already opened the outer object and closes it
                                   // afterwards, so this builder ends only what it begins itself:
                                   // candle and tooltip are closed together on its last line.
                                   w.key(QStringLiteral("candle")).begin_object();
                                   w.key(QStringLiteral("tooltip")).begin_object();
                                   margins(w, "offset", 4, 4, 4, 6);
                                   w.key(QStringLiteral("showRule")).value("always");
                                   w.key(QStringLiteral("showType")).value("standard");
                                   w.key(QStringLiteral("defaultValue")).value("n/a");
                                   w.key(QStringLiteral("custom")).begin_array();
                                   for (const auto &[title, value] : rows) {
                                       w.begin_object();
                                       w.key(QStringLiteral("title")).value(title);
                                       w.key(QStringLiteral("value")).value(value);
                                       w.end_object();
                                   }
                                   w.end_array();
                                   w.key(QStringLiteral("rect")).begin_object();
                                   w.key(QStringLiteral("position")).value("fixed");
                                   margins(w, "padding", 4, 4, 4, 4);
                                   // The same offset names as above, but inside "rect": these
                                   // place the tooltip's box, 50 from the top, while the earlier
                                   // ones belong to the tooltip itself.
                                   margins(w, "offset", 4, 50, 4, 4);
                                   w.key(QStringLiteral("borderRadius")).value(4);
                                   w.key(QStringLiteral("borderSize")).value(1);
                                   w.key(QStringLiteral("borderColor")).value("#929AA5");
                                   w.key(QStringLiteral("color")).value("#23262a");
                                   w.end_object();
                                   w.key(QStringLiteral("text")).begin_object();
                                   w.key(QStringLiteral("size")).value(12);
                                   w.key(QStringLiteral("family")).value("Helvetica Neue");
                                   w.key(QStringLiteral("weight")).value("normal");
                                   w.key(QStringLiteral("color")).value("#D9D9D9");
                                   margins(w, "margin", 8, 4, 8, 4);
                                   w.end_object();
                                   w.end_object().end_object();
                               })
                               .text();
    m_chart->run_js(script);
}

QString StyleControl::content_script(bool dark)
{
    // Each statement on a line of its own.
    QString out;
    // The page runs these in list order. The candle colours come after the theme, so where both
    // set the same value the candle colours win.
    for (const QString &s : {theme_script(dark), locale_script(), bar_space_script(), set_bar_style(),
                             pane_options_script()})
        out += QStringLiteral("\n    ") + s;
    return out;
}

QStringList StyleControl::page_script_files()
{
    // The last file comes from the resources of Qt WebChannel, not from the chart's own folder. As
    // it is joined last, code in the files before it can use QWebChannel only in functions that
    // run later.
    return {
        kPageDir + QStringLiteral("klinecharts.min.js"),
        kPageDir + QStringLiteral("chart_core.js"),
        kPageDir + QStringLiteral("chart_page.js"),
        kPageDir + QStringLiteral("klinecharts-pro.umd.js"),
        QStringLiteral(":/qtwebchannel/qwebchannel.js"),
    };
}

std::optional<QString> StyleControl::page_script(QString *error)
{
    QString source;
    for (const QString &path : page_script_files()) {
        const std::optional<QString> part = read_resource(path, error);
        if (!part)
            return std::nullopt;
        source += *part;
        // The line break ends a line comment left open at the end of a file, and the semicolon
        // ends its last statement. Without them a file that begins with "(" could be read as a
        // call on the one before.
        source += QStringLiteral("\n;\n");
    }
    return source;
}

std::optional<QString> StyleControl::page_document(bool dark, QString *error)
{
    const std::optional<QString> tmpl = read_resource(kPageDir + QStringLiteral("chart.html"), error);
    // The style sheet is read only after the template was found, so *error keeps the first failure
    // and the single test of css below covers both parts.
    const std::optional<QString> css = tmpl ? read_resource(kPageDir + QStringLiteral("chart.css"), error) : std::nullopt;
    if (!css)
        return std::nullopt;
    return fill_template(*tmpl, {
                                    {QStringLiteral("{chartCss}"), *css},
                                    {QStringLiteral("{contentJs}"), content_script(dark)},
                                });
}

void StyleControl::init_chart()
{
    QString error;
    const std::optional<QString> script = page_script(&error);
    // The theme is read once, at this moment; a later change of theme has to come through
    // chart_theme.
    const std::optional<QString> html = script ? page_document(fluent::isDarkTheme(), &error) : std::nullopt;
    // Leaves before anything is inserted, loaded or connected, so after a failure page_loaded is
    // not called through this connection.
    if (!html) {
        qCCritical(lcChart).noquote() << QStringLiteral("初始化图表错误：") + error;
        return;
    }
    // The library and the page script reach the page as a script of the page that runs
    // when the document is created, before the document's own scripts. setHtml turns the
    // document into a data address, which the web engine keeps in several copies, so the
    // 400 KB of script stay out of it; the document holds the template, the style sheet
    // and the start-up script.
    QWebEngineScript page_script_item;
    page_script_item.setName(QStringLiteral("vorn-chart"));
    page_script_item.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The main world shares its globals with the document's own scripts. In an isolated world the
    // start-up statements could not see the chart library.
    page_script_item.setWorldId(QWebEngineScript::MainWorld);
    page_script_item.setRunsOnSubFrames(false);
    page_script_item.setSourceCode(*script);
    // Must come before setHtml, so that the script is in place when the document is created. The
    // collection keeps it for later loads too, and a second call of init_chart would add another
    // copy and another connection.
    m_page->scripts().insert(page_script_item);
    // No base address: the page loads nothing else.
    m_page->setHtml(*html, QUrl());
    connect(m_page, &QWebEnginePage::loadFinished, m_chart, &ChartInterface::page_loaded);
}

void StyleControl::chart_theme(const QString &theme)
{
    // The comparison is exact and case-sensitive: "Dark" is logged, cut to 40 characters, and the
    // page keeps its theme.
    if (theme != QLatin1String("dark") && theme != QLatin1String("light")) {
        qCWarning(lcChart).noquote() << QStringLiteral("未知的图表主题: ") + theme.left(40);
        return;
    }
    m_chart->run_js(theme == QLatin1String("dark") ? m_dark_theme : m_light_theme);
}

void StyleControl::chart_candle_style(const QString &style)
{
    if (!candle_types().contains(style)) {
        qCWarning(lcChart).noquote() << QStringLiteral("未知的K线类型: ") + style.left(40);
        return;
    }
    // Sends one member, as in chart.setStyles({"candle":{"type":"area"}});. The library merges it
    // into the current styles, so the colours and tooltip rows set before stay.
    m_chart->run_js(PageCall("chart.setStyles")
                        .object([&](JsonWriter &w) {
                            w.key(QStringLiteral("candle")).begin_object().key(QStringLiteral("type")).value(style);
                            w.end_object();
                        })
                        .text());
}

void StyleControl::resize_chart()
{
    // No value goes into this call, so a fixed text does without PageCall.
    m_chart->run_js(QStringLiteral("chart.resize();"));
}
