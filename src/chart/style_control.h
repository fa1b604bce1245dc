#pragma once

#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>

class ChartInterface;
class QWebEnginePage;

// The chart card's page builder and styler (`sc`). It assembles the chart page from the
// resource bundle (template, style sheet, the chart library and the page script), loads it
// into the card's web view once, and afterwards changes the page's look only by short
// script calls through the card: theme, candle type, tooltip rows and resize.
class StyleControl final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StyleControl)
public:
    explicit StyleControl(ChartInterface *chart);

    // The tool bar's styleSignal: ("change_k", candle type) changes the candle type; any
    // other verb is ignored.
    void slot(const QString &verb, const QString &argument);

    // The candle colours: rise "#F92855", fall "#2DC08E", no change "#888888".
    static QString set_bar_style();
    // The tooltip rows for the instrument: name, code and the period's Chinese name (the
    // code itself when the period has none).
    void set_toptip(const QString &name, const QString &code, const QString &prion);
    // Builds the page, loads it and connects its load-finished signal to the card.
    void init_chart();
    // "dark" or "light": the library's built-in theme (the candle colours stay).
    void chart_theme(const QString &theme);
    // A candle type of the library: "candle_solid", "area", "ohlc", ...
    void chart_candle_style(const QString &style);
    // Lets the library measure the page again.
    void resize_chart();

    // The page document (template, style sheet, and the content script for the given
    // theme); no value, with the reason in *error, when a part is missing from the bundle.
    static std::optional<QString> page_document(bool dark, QString *error = nullptr);
    // The chart library followed by the page script, which the page runs before its own
    // scripts; no value, with the reason in *error, when a part is missing.
    static std::optional<QString> page_script(QString *error = nullptr);
    // The files of page_script in the bundle, in the order they are joined; the own
    // overlays go between the page's functions and the library's drawing tools.
    static QStringList page_script_files();

private:
    // The five statements the page runs at load: theme, locale, bar space, candle colours,
    // candle pane options.
    static QString content_script(bool dark);

    ChartInterface *m_chart;
    QWebEnginePage *m_page;
    QString m_dark_theme;
    QString m_light_theme;
    QString m_bar_style;
    QString m_chart_bar_space;
    QString m_chart_locale;
    QString m_scroll_enable;
};
