#pragma once

#include <memory>
#include <vector>

#include <QColor>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QVariant>

#include "settings/theme.h"

// The settings framework: typed items (group, key, default, validator, serializer),
// and QConfig, which holds them, binds them to a JSON settings file and announces
// changes. A program derives its own configuration from QConfig and adds its items.
namespace fluent {

// Checks a value and turns a bad one into a good one. correct() may return an invalid
// QVariant to mean "use the item's default".
class ConfigValidator
{
public:
    virtual ~ConfigValidator() = default;
    virtual bool validate(const QVariant &value) const;
    virtual QVariant correct(const QVariant &value) const;
};

// A number between two bounds; outside values move to the nearer bound.
class RangeValidator final : public ConfigValidator
{
public:
    RangeValidator(double min, double max);
    bool validate(const QVariant &value) const override;
    QVariant correct(const QVariant &value) const override;
    double min() const { return m_min; }
    double max() const { return m_max; }

private:
    double m_min;
    double m_max;
};

// One of a fixed list of values; anything else becomes the first option. Numbers
// compare as numbers (1 equals 1.0), texts as texts, and a text never equals a number.
class OptionsValidator : public ConfigValidator
{
public:
    explicit OptionsValidator(QVariantList options);
    bool validate(const QVariant &value) const override;
    QVariant correct(const QVariant &value) const override;
    const QVariantList &options() const { return m_options; }

private:
    QVariantList m_options;
};

// true or false; anything else becomes true.
class BoolValidator final : public OptionsValidator
{
public:
    BoolValidator();
};

// A folder that exists: it is created with its parents, and the value becomes its
// absolute path with "/" separators. A value that is no text, or a folder that cannot
// be created, falls back to the default.
class FolderValidator final : public ConfigValidator
{
public:
    bool validate(const QVariant &value) const override;
    QVariant correct(const QVariant &value) const override;
};

// A valid colour; an invalid one falls back to the default.
class ColorValidator final : public ConfigValidator
{
public:
    bool validate(const QVariant &value) const override;
    QVariant correct(const QVariant &value) const override;
};

// Converts between an item's value and its form in the settings file.
class ConfigSerializer
{
public:
    virtual ~ConfigSerializer() = default;
    virtual QJsonValue serialize(const QVariant &value) const;
    virtual QVariant deserialize(const QJsonValue &value) const;
};

// Theme <-> "Light" / "Dark" / "Auto".
class EnumSerializer final : public ConfigSerializer
{
public:
    QJsonValue serialize(const QVariant &value) const override;
    QVariant deserialize(const QJsonValue &value) const override;
};

// QColor <-> "#aarrggbb" (lower case, alpha first); reads "#rrggbb" too.
class ColorSerializer final : public ConfigSerializer
{
public:
    QJsonValue serialize(const QVariant &value) const override;
    QVariant deserialize(const QJsonValue &value) const override;
};

class ConfigItem : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConfigItem)
public:
    ConfigItem(QString group, QString name, QVariant default_value,
               std::unique_ptr<ConfigValidator> validator = nullptr,
               std::unique_ptr<ConfigSerializer> serializer = nullptr, bool restart = false,
               QObject *parent = nullptr);

    const QString &group() const { return m_group; }
    const QString &name() const { return m_name; }
    QString key() const { return m_group + QLatin1Char('.') + m_name; }
    const QVariant &value() const { return m_value; }
    const QVariant &default_value() const { return m_default; }
    bool restart() const { return m_restart; }
    const ConfigValidator &validator() const { return *m_validator; }

    // Stores the value after correction; emits valueChanged when the stored value changed.
    void set_value(const QVariant &value);
    QJsonValue serialize() const;
    void deserialize_from(const QJsonValue &value);

signals:
    void valueChanged(const QVariant &value);

private:
    QVariant corrected(const QVariant &value) const;

    QString m_group;
    QString m_name;
    std::unique_ptr<ConfigValidator> m_validator;
    std::unique_ptr<ConfigSerializer> m_serializer;
    bool m_restart;
    QVariant m_default;
    QVariant m_value;
};

class OptionsConfigItem final : public ConfigItem
{
    Q_OBJECT
public:
    OptionsConfigItem(QString group, QString name, QVariant default_value, QVariantList options,
                      std::unique_ptr<ConfigSerializer> serializer = nullptr, bool restart = false,
                      QObject *parent = nullptr);
    const QVariantList &options() const;
};

class RangeConfigItem final : public ConfigItem
{
    Q_OBJECT
public:
    RangeConfigItem(QString group, QString name, double default_value, double min, double max,
                    bool restart = false, QObject *parent = nullptr);
    std::pair<double, double> range() const;
};

class ColorConfigItem final : public ConfigItem
{
    Q_OBJECT
public:
    ColorConfigItem(QString group, QString name, const QColor &default_value, bool restart = false,
                    QObject *parent = nullptr);
};

bool same_value(const QVariant &a, const QVariant &b);

class QConfig : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QConfig)
public:
    explicit QConfig(QObject *parent = nullptr);
    ~QConfig() override;

    OptionsConfigItem themeMode;
    ColorConfigItem themeColor;

    QVariant get(const ConfigItem &item) const { return item.value(); }

    // Changes a setting. Nothing happens when the item already holds the value. With
    // save the whole file is rewritten (atomically: a crash mid-write leaves the old
    // file). A setting that needs a restart emits appRestartSig; the theme items
    // apply and announce themselves. False, with the item and the file as they were and
    // nothing announced, when the validator refuses the value (a folder that cannot be
    // made) or the file cannot be written.
    bool set(ConfigItem &item, const QVariant &value, bool save = true);

    // Binds this configuration to a settings file and reads it. A missing, unreadable or
    // invalid file counts as empty.
    void load(const QString &file);
    bool save();
    const QString &file() const { return m_file; }

    // The applied theme: Light or Dark, kept apart from the configured themeMode.
    Theme theme() const { return m_theme; }
    void set_theme(Theme theme);

    // The file's text for the values in memory: groups and keys in the alphabetical
    // order of the items' member names, indented by 4, non-ASCII kept.
    QByteArray to_json() const;

signals:
    void appRestartSig();
    void themeChanged(fluent::Theme theme);
    void themeChangedFinished();
    void themeColorChanged(const QColor &color);

protected:
    // Derived configurations register each item under its member name.
    void add_item(const QString &member_name, ConfigItem *item);

private:
    std::vector<std::pair<QString, ConfigItem *>> m_items; // sorted by member name
    QString m_file;
    Theme m_theme = Theme::Light;
};

// The configuration the widgets read and write: the one installed (SharedScope, see
// settings/shared_scope.h); the program's cfg() is the same object.
QConfig &qconfig();

} // namespace fluent
