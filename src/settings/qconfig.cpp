/*
 * Values flow through a fixed chain here: a serializer turns JSON into a QVariant, the item's
 * validator accepts or repairs it, and the item stores it and emits a change signal. QConfig keeps
 * pointers to its items sorted by member name, and loading and writing the settings file both walk
 * that list. set() adds refusal, saving with rollback, and the restart and theme signals on top of
 * the item's own set_value(). Items have to be registered before load(), because load() reads only
 * what is in the list.
 */
#include "settings/qconfig.h"

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QSaveFile>

#include "settings/json_writer.h"
#include "settings/shared_scope.h"
#include "settings/value_kind.h"

Q_LOGGING_CATEGORY(lcSettings, "vorn.settings")

namespace fluent {

namespace {

using values::is_number;

} // namespace

bool same_value(const QVariant &a, const QVariant &b)
{
    // Numbers compare as doubles whatever their types, so an int 1 from code equals a double 1.0
    // from a file and causes no change signal.
    if (is_number(a) && is_number(b))
        return a.toDouble() == b.toDouble();
    // From here on values of different types are unequal without any conversion: the text
    // "#fe7241" is not the same value as the QColor it describes.
    if (a.typeId() != b.typeId())
        return false;
    return a == b;
}

// ---- validators ----

bool ConfigValidator::validate(const QVariant &) const
{
    return true;
}

QVariant ConfigValidator::correct(const QVariant &value) const
{
    return value;
}

RangeValidator::RangeValidator(double min, double max)
    : m_min(min)
    , m_max(max)
{
}

bool RangeValidator::validate(const QVariant &value) const
{
    if (!is_number(value))
        return false;
    const double v = value.toDouble();
    return v >= m_min && v <= m_max;
}

QVariant RangeValidator::correct(const QVariant &value) const
{
    // NaN fails both bound comparisons below and would be returned as if it were in range, so it
    // is turned away here together with values that are not numbers.
    if (!is_number(value) || std::isnan(value.toDouble()))
        return {};
    const double v = value.toDouble();
    if (v < m_min)
        return m_min;
    // A clamped result has the type of the bound, double. With bounds 0 and 100, an int 150
    // becomes 100.0, while an int 50 comes back as the int it was.
    if (v > m_max)
        return m_max;
    return value;
}

OptionsValidator::OptionsValidator(QVariantList options)
    : m_options(std::move(options))
{
    Q_ASSERT(!m_options.isEmpty());
}

bool OptionsValidator::validate(const QVariant &value) const
{
    return std::any_of(m_options.cbegin(), m_options.cend(),
                       [&](const QVariant &o) { return same_value(o, value); });
}

QVariant OptionsValidator::correct(const QVariant &value) const
{
    // A match returns the option itself, not the caller's value, so a default of 1.0 is stored as
    // the int 1 when the list holds 1. Later writes skip this, since corrected() calls correct()
    // only after validate() has failed.
    for (const QVariant &o : m_options)
        if (same_value(o, value))
            return o;
    return m_options.first();
}

BoolValidator::BoolValidator()
    : OptionsValidator({true, false})
{
}

bool FolderValidator::validate(const QVariant &value) const
{
    return value.typeId() == QMetaType::QString && QFileInfo(value.toString()).isDir();
}

QVariant FolderValidator::correct(const QVariant &value) const
{
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return {};
    // The path is made absolute before the folder is created, so the stored value no longer
    // depends on the working directory.
    const QString path = QDir::fromNativeSeparators(QFileInfo(value.toString()).absoluteFilePath());
    if (!QDir().mkpath(path)) {
        qCWarning(lcSettings).noquote() << "cannot create folder" << path;
        return {};
    }
    return QDir::cleanPath(path);
}

bool ColorValidator::validate(const QVariant &value) const
{
    return value.typeId() == QMetaType::QColor && value.value<QColor>().isValid();
}

QVariant ColorValidator::correct(const QVariant &value) const
{
    return validate(value) ? value : QVariant();
}

// ---- serializers ----

QJsonValue ConfigSerializer::serialize(const QVariant &value) const
{
    return QJsonValue::fromVariant(value);
}

QVariant ConfigSerializer::deserialize(const QJsonValue &value) const
{
    return value.toVariant();
}

QJsonValue EnumSerializer::serialize(const QVariant &value) const
{
    return theme_name(value.value<Theme>());
}

QVariant EnumSerializer::deserialize(const QJsonValue &value) const
{
    // A value that is no string reads as an empty text, matches no theme and gives an invalid
    // variant. The validator then decides: for themeMode that is the first option, Light.
    const std::optional<Theme> theme = theme_from_name(value.toString());
    return theme ? QVariant::fromValue(*theme) : QVariant();
}

QJsonValue ColorSerializer::serialize(const QVariant &value) const
{
    // Alpha is always written, so an opaque "#fe7241" is saved as "#fffe7241" and reads back as
    // the same colour.
    return value.value<QColor>().name(QColor::HexArgb);
}

QVariant ColorSerializer::deserialize(const QJsonValue &value) const
{
    if (!value.isString())
        return {};
    const QColor color = QColor::fromString(value.toString());
    return color.isValid() ? QVariant(color) : QVariant();
}

// ---- items ----

ConfigItem::ConfigItem(QString group, QString name, QVariant default_value,
                       std::unique_ptr<ConfigValidator> validator,
                       std::unique_ptr<ConfigSerializer> serializer, bool restart, QObject *parent)
    : QObject(parent)
    , m_group(std::move(group))
    , m_name(std::move(name))
    , m_validator(validator ? std::move(validator) : std::make_unique<ConfigValidator>())
    , m_serializer(serializer ? std::move(serializer) : std::make_unique<ConfigSerializer>())
    , m_restart(restart)
{
    // The default passes through the correction too, so a default folder exists from here on.
    m_default = m_validator->correct(default_value);
    // When the validator has no replacement to offer, the given default stays as it is. The
    // default can therefore be a value that validate() rejects, such as a folder that could not be
    // created.
    if (!m_default.isValid())
        m_default = default_value;
    m_value = m_default;
}

QVariant ConfigItem::corrected(const QVariant &value) const
{
    // Three outcomes: a valid value passes untouched, a repairable one is replaced, and one that
    // correct() answers with an invalid variant becomes the default.
    const QVariant v = m_validator->validate(value) ? value : m_validator->correct(value);
    return v.isValid() ? v : m_default;
}

void ConfigItem::set_value(const QVariant &value)
{
    const QVariant v = corrected(value);
    // The comparison uses the corrected value, so setting 150 on an item capped at 100 that
    // already holds 100 emits nothing.
    if (same_value(v, m_value))
        return;
    m_value = v;
    emit valueChanged(m_value);
}

QJsonValue ConfigItem::serialize() const
{
    return m_serializer->serialize(m_value);
}

void ConfigItem::deserialize_from(const QJsonValue &value)
{
    // File values take the same route as values set by code, so a hand-edited file is corrected
    // too and listeners of valueChanged hear of the result.
    set_value(m_serializer->deserialize(value));
}

OptionsConfigItem::OptionsConfigItem(QString group, QString name, QVariant default_value,
                                     QVariantList options,
                                     std::unique_ptr<ConfigSerializer> serializer, bool restart,
                                     QObject *parent)
    : ConfigItem(std::move(group), std::move(name), std::move(default_value),
                 std::make_unique<OptionsValidator>(std::move(options)), std::move(serializer),
                 restart, parent)
{
}

const QVariantList &OptionsConfigItem::options() const
{
    // The cast holds because the constructor always installs an OptionsValidator and nothing
    // replaces it afterwards.
    return static_cast<const OptionsValidator &>(validator()).options();
}

RangeConfigItem::RangeConfigItem(QString group, QString name, double default_value, double min,
                                 double max, bool restart, QObject *parent)
    : ConfigItem(std::move(group), std::move(name), default_value,
                 std::make_unique<RangeValidator>(min, max), nullptr, restart, parent)
{
}

std::pair<double, double> RangeConfigItem::range() const
{
    const auto &v = static_cast<const RangeValidator &>(validator());
    return {v.min(), v.max()};
}

ColorConfigItem::ColorConfigItem(QString group, QString name, const QColor &default_value,
                                 bool restart, QObject *parent)
    : ConfigItem(std::move(group), std::move(name), default_value,
                 std::make_unique<ColorValidator>(), std::make_unique<ColorSerializer>(), restart,
                 parent)
{
}

// ---- QConfig ----

QConfig::QConfig(QObject *parent)
    : QObject(parent)
    , themeMode(QStringLiteral("QFluentWidgets"), QStringLiteral("ThemeMode"),
                QVariant::fromValue(Theme::Light),
                {QVariant::fromValue(Theme::Light), QVariant::fromValue(Theme::Dark),
                 QVariant::fromValue(Theme::Auto)},
                std::make_unique<EnumSerializer>())
    , themeColor(QStringLiteral("QFluentWidgets"), QStringLiteral("ThemeColor"),
                 QColor(QStringLiteral("#fe7241")))
{
    // The list stores addresses of members, which stay valid because QConfig can be neither copied
    // nor moved.
    add_item(QStringLiteral("themeMode"), &themeMode);
    add_item(QStringLiteral("themeColor"), &themeColor);
}

QConfig::~QConfig() = default;

void QConfig::add_item(const QString &member_name, ConfigItem *item)
{
    // Inserting at the lower bound keeps the list sorted whatever the order of registration:
    // themeColor ends up before themeMode, though it is added second.
    const auto at = std::lower_bound(m_items.begin(), m_items.end(), member_name,
                                     [](const auto &entry, const QString &n) { return entry.first < n; });
    m_items.insert(at, {member_name, item});
}

bool QConfig::set(ConfigItem &item, const QVariant &value, bool save)
{
    if (same_value(item.value(), value))
        return true;
    // A value the validator can only replace by the default (a folder that cannot be
    // made) is refused: the caller learns of it and the item keeps what it had.
    if (!item.validator().validate(value) && !item.validator().correct(value).isValid()) {
        qCWarning(lcSettings).noquote() << "refused value for" << item.key();
        return false;
    }
    // This has to be a copy, since value() returns a reference to the very member that set_value()
    // overwrites.
    const QVariant old = item.value();
    item.set_value(value);
    // A configuration bound to no file lives in memory only; one bound to a file keeps
    // the old value when the file cannot be written, so memory and file agree.
    if (save && !m_file.isEmpty() && !this->save()) {
        item.set_value(old);
        return false;
    }
    // The signals below come after the save, so a failed write returns before any of them is
    // emitted.
    if (item.restart())
        emit appRestartSig();
    if (&item == &themeMode) {
        const Theme mode = item.value().value<Theme>();
        set_theme(mode);
        emit themeChanged(mode);
    } else if (&item == &themeColor) {
        emit themeColorChanged(item.value().value<QColor>());
    }
    return true;
}

void QConfig::set_theme(Theme theme)
{
    m_theme = resolve_theme(theme);
}

void QConfig::load(const QString &file)
{
    // The name is kept even when the file cannot be read, so the first save() creates it.
    m_file = file;

    QJsonObject root;
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) {
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        if (doc.isObject())
            root = doc.object();
    }
    for (const auto &[member, item] : m_items) {
        Q_UNUSED(member)
        const QJsonValue group = root.value(item->group());
        if (!group.isObject())
            continue;
        const QJsonObject members = group.toObject();
        // An item whose key is absent keeps its present value; it is not reset to its default.
        if (members.contains(item->name()))
            item->deserialize_from(members.value(item->name()));
    }
    // The items were filled without going through set(), so the applied theme has to be brought in
    // line here. No themeChanged is emitted for it.
    set_theme(themeMode.value().value<Theme>());
}

QByteArray QConfig::to_json() const
{
    // Groups in the order their first member appears; keys in member-name order.
    QStringList groups;
    // Members of one group need not be neighbours in the sorted list, so the group names are
    // collected first and each group is then written as one object.
    for (const auto &entry : m_items)
        if (!groups.contains(entry.second->group()))
            groups << entry.second->group();

    JsonWriter w(JsonWriter::Style::Indented);
    w.begin_object();
    for (const QString &group : groups) {
        w.key(group).begin_object();
        // With the defaults, the group "QFluentWidgets" holds "ThemeColor": "#fffe7241" and then
        // "ThemeMode": "Light".
        for (const auto &entry : m_items)
            if (entry.second->group() == group)
                w.key(entry.second->name()).value(entry.second->serialize());
        w.end_object();
    }
    w.end_object();
    return w.text();
}

bool QConfig::save()
{
    if (m_file.isEmpty())
        return false;
    // QSaveFile does not create folders. The result is not checked here because a missing folder
    // makes the open below fail.
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    // QSaveFile writes beside the file and renames it over the old one on commit, so a
    // crash or a full disk mid-write never leaves a truncated settings file behind.
    QSaveFile out(m_file);
    // The order matters: commit() is reached only after a successful write, and without it
    // QSaveFile discards its temporary file and leaves the old one in place.
    if (!out.open(QIODevice::WriteOnly) || out.write(to_json()) < 0 || !out.commit()) {
        qCWarning(lcSettings).noquote() << "cannot write settings file" << m_file << out.errorString();
        return false;
    }
    return true;
}

QConfig &qconfig()
{
    return shared::get<QConfig>("qconfig");
}

} // namespace fluent
