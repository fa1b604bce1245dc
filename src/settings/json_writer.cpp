/*
 * Turns Qt JSON and variant values into JSON text collected in one growing buffer. The value
 * overloads pick a form by type and recurse for containers, so nested data takes the same path as
 * single calls from outside. m_levels has one entry per open container and, with m_after_key,
 * decides which comma, space or line break comes before the next piece. Inside an object each
 * value must follow a key, and containers close in reverse order; Q_ASSERT_X checks this in debug
 * builds. Indented style breaks lines and keeps Unicode as UTF-8, otherwise the text is one line
 * of ASCII.
 */
#include "settings/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

namespace fluent {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Doubles up to 2^53 hold every integer exactly, so those print without a fraction.
constexpr double kMaxExactInteger = 9007199254740992.0;

char *put_u_escape(char *p, char16_t unit)
{
    *p++ = '\\';
    *p++ = 'u';
    *p++ = kHex[(unit >> 12) & 0xf];
    *p++ = kHex[(unit >> 8) & 0xf];
    *p++ = kHex[(unit >> 4) & 0xf];
    *p++ = kHex[unit & 0xf];
    return p;
}

// Expects a code point from 0x80 up, as write_string handles ASCII itself; a smaller one would get
// a wrong two-byte form. The lead byte tells the length and each later byte carries six bits:
// U+4E70 becomes E4 B9 B0. At most four bytes are written.
char *put_utf8(char *p, char32_t c)
{
    if (c < 0x800) {
        *p++ = char(0xc0 | (c >> 6));
    } else if (c < 0x10000) {
        *p++ = char(0xe0 | (c >> 12));
        *p++ = char(0x80 | ((c >> 6) & 0x3f));
    } else {
        *p++ = char(0xf0 | (c >> 18));
        *p++ = char(0x80 | ((c >> 12) & 0x3f));
        *p++ = char(0x80 | ((c >> 6) & 0x3f));
    }
    *p++ = char(0x80 | (c & 0x3f));
    return p;
}

} // namespace

JsonWriter::JsonWriter(Style style)
    : m_style(style)
{
    m_levels.reserve(8);
}

JsonWriter &JsonWriter::begin_object()
{
    open('{', true);
    return *this;
}

JsonWriter &JsonWriter::end_object()
{
    close('}', true);
    return *this;
}

JsonWriter &JsonWriter::begin_array()
{
    open('[', false);
    return *this;
}

JsonWriter &JsonWriter::end_array()
{
    close(']', false);
    return *this;
}

// In an object the separator is written here, not before the value. On one line, the keys a and b
// give {"a": 1, "b": 2}: the first finds has_items false and adds nothing, the second adds a comma
// and a space. Names are not compared, so a name given twice is written twice.
JsonWriter &JsonWriter::key(const QString &name)
{
    Q_ASSERT_X(!m_levels.empty() && m_levels.back().object, "JsonWriter::key", "key outside an object");
    Q_ASSERT_X(!m_after_key, "JsonWriter::key", "key where a value is due");
    Level &level = m_levels.back();
    if (level.has_items)
        m_out.push_back(',');
    if (m_style == Style::Indented)
        new_line();
    else if (level.has_items)
        m_out.push_back(' ');
    level.has_items = true;
    write_string(name);
    write_raw(": ", 2);
    // Tells before_value that the next value belongs to this key and needs no separator. Until
    // then another key or a closing bracket is an error.
    m_after_key = true;
    return *this;
}

JsonWriter &JsonWriter::value(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Bool:
        return value(v.toBool());
    case QJsonValue::Double:
        // A QJsonValue made from an integer keeps it as an integer; only toVariant tells.
        if (const QVariant n = v.toVariant(); n.typeId() == QMetaType::LongLong) {
            before_value();
            write_integer(n.toLongLong());
            return *this;
        }
        return value(v.toDouble());
    case QJsonValue::String:
        return value(v.toString());
    case QJsonValue::Array:
        return value(v.toArray());
    case QJsonValue::Object:
        return value(v.toObject());
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    // Undefined is written as null too, so a key already written still gets its value.
    return value(nullptr);
}

// Nested objects and arrays come back here through value, so the call depth follows the nesting of
// the data.
JsonWriter &JsonWriter::value(const QJsonObject &v)
{
    begin_object();
    for (auto it = v.constBegin(); it != v.constEnd(); ++it) {
        key(it.key());
        value(it.value());
    }
    return end_object();
}

JsonWriter &JsonWriter::value(const QJsonArray &v)
{
    begin_array();
    for (const QJsonValue &item : v)
        value(item);
    return end_array();
}

JsonWriter &JsonWriter::value(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return value(nullptr);
    case QMetaType::Bool:
        return value(v.toBool());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
        before_value();
        write_integer(v.toLongLong());
        return *this;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        // Kept apart from the signed types because values above 9223372036854775807 do not fit a
        // qint64.
        before_value();
        write_unsigned(v.toULongLong());
        return *this;
    case QMetaType::Double:
    case QMetaType::Float:
        return value(v.toDouble());
    case QMetaType::QString:
        return value(v.toString());
    case QMetaType::QVariantMap: {
        const QVariantMap map = v.toMap();
        begin_object();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            key(it.key());
            value(it.value());
        }
        return end_object();
    }
    case QMetaType::QVariantHash: {
        // A hash has no order of its own; sorted keys keep the text stable.
        const QVariantHash hash = v.toHash();
        QStringList keys = hash.keys();
        keys.sort();
        begin_object();
        for (const QString &k : std::as_const(keys)) {
            key(k);
            value(hash.value(k));
        }
        return end_object();
    }
    case QMetaType::QVariantList: {
        const QVariantList list = v.toList();
        begin_array();
        for (const QVariant &item : list)
            value(item);
        return end_array();
    }
    case QMetaType::QStringList: {
        const QStringList list = v.toStringList();
        begin_array();
        for (const QString &item : list)
            value(item);
        return end_array();
    }
    case QMetaType::QJsonValue:
        return value(v.toJsonValue());
    case QMetaType::QJsonObject:
        return value(v.toJsonObject());
    case QMetaType::QJsonArray:
        return value(v.toJsonArray());
    case QMetaType::QJsonDocument: {
        const QJsonDocument doc = v.toJsonDocument();
        if (doc.isArray())
            return value(doc.array());
        if (doc.isObject())
            return value(doc.object());
        // A document that holds neither an array nor an object still has to fill its place, so it
        // becomes null.
        return value(nullptr);
    }
    default:
        // Other types take whatever form QJsonValue::fromVariant gives them. The result goes to
        // the QJsonValue overload, which does not lead back here.
        return value(QJsonValue::fromVariant(v));
    }
}

JsonWriter &JsonWriter::value(const QString &s)
{
    return value(QStringView(s));
}

JsonWriter &JsonWriter::value(QStringView s)
{
    before_value();
    write_string(s);
    return *this;
}

// Without this overload a string literal would choose the bool one, since a pointer converts to
// bool ahead of any class type. The text must be UTF-8 and end in a zero byte; a null pointer is
// written as null.
JsonWriter &JsonWriter::value(const char *utf8)
{
    if (!utf8)
        return value(nullptr);
    return value(QString::fromUtf8(utf8));
}

JsonWriter &JsonWriter::value(std::nullptr_t)
{
    before_value();
    write_raw("null", 4);
    return *this;
}

JsonWriter &JsonWriter::value(bool b)
{
    before_value();
    if (b)
        write_raw("true", 4);
    else
        write_raw("false", 5);
    return *this;
}

JsonWriter &JsonWriter::value(double d)
{
    before_value();
    write_double(d);
    return *this;
}

// Puts the separator and line break that go before an item of the current container.
void JsonWriter::before_value()
{
    // The outermost value has nothing before it, and a writer takes just one such value.
    if (m_levels.empty()) {
        Q_ASSERT_X(m_out.empty(), "JsonWriter::value", "second top-level value");
        return;
    }
    Level &level = m_levels.back();
    // key has already written the comma and line break, so here the value only uses up the pending
    // key.
    if (level.object) {
        Q_ASSERT_X(m_after_key, "JsonWriter::value", "value where a key is due");
        m_after_key = false;
        return;
    }
    if (level.has_items)
        m_out.push_back(',');
    if (m_style == Style::Indented)
        new_line();
    else if (level.has_items)
        m_out.push_back(' ');
    level.has_items = true;
}

void JsonWriter::open(char bracket, bool object)
{
    // Must come before the push: the separator belongs to the surrounding container, whose level
    // is still the last one at this point.
    before_value();
    m_out.push_back(bracket);
    m_levels.push_back(Level{object, false});
}

void JsonWriter::close(char bracket, bool object)
{
    Q_ASSERT_X(!m_levels.empty() && m_levels.back().object == object, "JsonWriter::close",
               "closing a container that is not open");
    Q_ASSERT_X(!m_after_key, "JsonWriter::close", "key without a value");
    // Outside debug builds the assertion vanishes and the parameter would otherwise be unused.
    Q_UNUSED(object);
    const bool had_items = m_levels.back().has_items;
    // Removed before the line break so that the bracket lines up with the container's own line:
    // closing an array one level inside an object leaves one level, four spaces. An empty
    // container gets no break and stays [] or {}.
    m_levels.pop_back();
    if (had_items && m_style == Style::Indented)
        new_line();
    m_out.push_back(bracket);
}

void JsonWriter::new_line()
{
    m_out.push_back('\n');
    m_out.append(m_levels.size() * 4, ' ');
}

void JsonWriter::write_integer(qint64 n)
{
    // The longest 64-bit number, sign included, has 20 characters, so to_chars cannot run out of
    // room and its error code is not looked at.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, n);
    write_raw(buf, res.ptr - buf);
}

void JsonWriter::write_unsigned(quint64 n)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, n);
    write_raw(buf, res.ptr - buf);
}

void JsonWriter::write_double(double d)
{
    if (!std::isfinite(d)) {
        // JSON has no NaN or infinity.
        write_raw("null", 4);
        return;
    }
    // Whole numbers take the integer path because the shortest form of 100000.0 would be 1e+05.
    // The limit also keeps the cast within the range of qint64. Negative zero comes out as 0.
    if (std::trunc(d) == d && std::fabs(d) <= kMaxExactInteger) {
        write_integer(static_cast<qint64>(d));
        return;
    }
    // Shortest text that reads back to the same double ("0.1", "1e+300").
    char buf[32];
    // A double's shortest form needs at most 24 characters, so the 32 bytes suffice.
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    write_raw(buf, res.ptr - buf);
}

void JsonWriter::write_string(QStringView s)
{
    // Escaped a piece at a time into a buffer on the stack: a short text costs one append.
    char buf[512];
    // Room left for one more unit's form (six bytes at most) and the closing quote.
    char *const flush_at = buf + sizeof buf - 7;
    char *p = buf;
    const bool keep_unicode = m_style == Style::Indented;

    *p++ = '"';
    const char16_t *it = s.utf16();
    const char16_t *const end = it + s.size();
    for (; it != end; ++it) {
        // Checked once per unit, before it is written. At most 504 bytes are in use past this
        // point, so a six-byte escape ends at 510 and the closing quote still fits after the loop.
        if (p >= flush_at) {
            m_out.append(buf, size_t(p - buf));
            p = buf;
        }
        const char16_t c = *it;
        // Printable ASCII goes through unchanged in both styles, with a backslash put before a
        // quote or another backslash.
        if (c >= 0x20 && c < 0x80) {
            if (c == '"' || c == '\\')
                *p++ = '\\';
            *p++ = char(c);
            continue;
        }
        if (c < 0x20) {
            char short_form = 0;
            switch (c) {
            case '\n': short_form = 'n'; break;
            case '\r': short_form = 'r'; break;
            case '\t': short_form = 't'; break;
            case '\b': short_form = 'b'; break;
            case '\f': short_form = 'f'; break;
            default: break;
            }
            if (short_form) {
                *p++ = '\\';
                *p++ = short_form;
            } else {
                p = put_u_escape(p, c);
            }
            continue;
        }
        if (!keep_unicode) {
            // Outside the BMP this writes the two halves of the pair one after another.
            p = put_u_escape(p, c);
            continue;
        }
        // The test against end comes first, so a high half at the very end of the text does not
        // read past it.
        if (QChar::isHighSurrogate(c) && it + 1 != end && QChar::isLowSurrogate(it[1])) {
            p = put_utf8(p, QChar::surrogateToUcs4(c, it[1]));
            // The low half was used up with the high one; without this step the loop would meet it
            // again and write a replacement character. U+1F600, stored as D83D DE00, becomes the
            // four bytes F0 9F 98 80.
            ++it;
        } else if (QChar::isSurrogate(c)) {
            p = put_utf8(p, QChar::ReplacementCharacter); // a lone half has no UTF-8 form
        } else {
            p = put_utf8(p, c);
        }
    }
    *p++ = '"';
    m_out.append(buf, size_t(p - buf));
}

void JsonWriter::write_raw(const char *text, qsizetype size)
{
    m_out.append(text, size_t(size));
}

// Gives a copy that stays valid whatever happens to the writer afterwards.
QByteArray JsonWriter::text() const
{
    return QByteArray(m_out.data(), qsizetype(m_out.size()));
}

// Points into the writer's own buffer without copying, so it must not be used after more is
// written or the writer is gone.
QByteArrayView JsonWriter::view() const
{
    return QByteArrayView(m_out.data(), qsizetype(m_out.size()));
}

void JsonWriter::reserve(qsizetype bytes)
{
    m_out.reserve(size_t(bytes));
}

QByteArray to_json(const QJsonValue &v, JsonWriter::Style style)
{
    // The writer is a temporary that ends with this statement, so the result has to be the copy
    // from text, not a view.
    return JsonWriter(style).value(v).text();
}

QByteArray to_json(const QJsonObject &v, JsonWriter::Style style)
{
    return JsonWriter(style).value(v).text();
}

QByteArray to_json(const QJsonArray &v, JsonWriter::Style style)
{
    return JsonWriter(style).value(v).text();
}

QByteArray to_json(const QVariant &v, JsonWriter::Style style)
{
    return JsonWriter(style).value(v).text();
}

} // namespace fluent
