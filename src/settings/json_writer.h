#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

class QJsonArray;
class QJsonObject;
class QJsonValue;
class QString;
class QStringView;
class QVariant;

namespace fluent {

// Writes JSON text whose look is fixed: members stay in the order they were added
// (QJsonDocument sorts them), and the two forms are the ones our texts need.
//   Compact:  {"action": "kline.sync", "params": {"n": 1}}  with non-ASCII as \uXXXX,
//             used for feed frames and stored drawings;
//   Indented: 4 spaces per level, non-ASCII kept as UTF-8, no final newline,
//             used for the settings file.
// Everything is appended into one buffer, so a frame costs one allocation or a few.
// Reading is left to QJsonDocument.
//
//   JsonWriter w(JsonWriter::Style::Compact);
//   w.begin_object().key("action").value("kline.sync").key("req_id").value(3).end_object();
//   send(w.text());
//
// Calling out of order (a value where a key is due, closing the wrong container,
// a second top-level value) is a programmer error and asserts.
class JsonWriter final
{
public:
    enum class Style { Compact, Indented };

    explicit JsonWriter(Style style);

    JsonWriter &begin_object();
    JsonWriter &end_object();
    JsonWriter &begin_array();
    JsonWriter &end_array();
    JsonWriter &key(const QString &name);

    // A QJsonObject is written whole in its own (sorted) key order.
    JsonWriter &value(const QJsonValue &v);
    JsonWriter &value(const QJsonObject &v);
    JsonWriter &value(const QJsonArray &v);
    // QVariantMap/QVariantHash/QVariantList/QStringList, strings, numbers, bool, the
    // JSON types; an invalid variant is null. Integer types stay integers; anything
    // else goes through QJsonValue::fromVariant.
    JsonWriter &value(const QVariant &v);

    // Plain values without a detour through QJsonValue or QVariant (and without the
    // ambiguity between the two for a literal).
    JsonWriter &value(const QString &s);
    JsonWriter &value(QStringView s);
    JsonWriter &value(const char *utf8); // a null pointer writes null
    JsonWriter &value(std::nullptr_t);
    JsonWriter &value(bool b);
    JsonWriter &value(double d); // integral and within 53 bits: written as an integer
    template <typename T>
        requires std::integral<T> && (!std::same_as<T, bool>)
    JsonWriter &value(T n)
    {
        before_value();
        if constexpr (std::is_signed_v<T>)
            write_integer(static_cast<qint64>(n));
        else
            write_unsigned(static_cast<quint64>(n));
        return *this;
    }

    // The text written so far, UTF-8; the view is valid until the next write.
    QByteArray text() const;
    QByteArrayView view() const;
    // Room for this many bytes in all, for a writer that knows roughly how much it writes.
    void reserve(qsizetype bytes);

private:
    struct Level
    {
        bool object = false;
        bool has_items = false;
    };

    void before_value();
    void open(char bracket, bool object);
    void close(char bracket, bool object);
    void new_line();
    void write_integer(qint64 n);
    void write_unsigned(quint64 n);
    void write_double(double d);
    void write_string(QStringView s);
    void write_raw(const char *text, qsizetype size);

    Style m_style;
    bool m_after_key = false;
    std::vector<Level> m_levels;
    std::string m_out; // appends of a few bytes stay inline

};

QByteArray to_json(const QJsonValue &v, JsonWriter::Style style);
QByteArray to_json(const QJsonObject &v, JsonWriter::Style style);
QByteArray to_json(const QJsonArray &v, JsonWriter::Style style);
QByteArray to_json(const QVariant &v, JsonWriter::Style style);

} // namespace fluent
