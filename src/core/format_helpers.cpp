#include "core/format_helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include <QVarLengthArray>

#include "core/data_frame.h"
#include "core/logger.h"
#include "core/vocabulary.h"

namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool equals_ignoring_case(const char *begin, const char *end, const char *word)
{
    for (; begin != end; ++begin, ++word) {
        if (*word == '\0')
            return false;
        char c = *begin;
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != *word)
            return false;
    }
    return *word == '\0';
}

// Reads a number text: a decimal literal or nan/inf/infinity, each with an optional sign,
// blanks at both ends ignored. No value for anything else (grouping, hex, other digits).
std::optional<double> parse_number_text(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QVarLengthArray<char, 64> ascii;
    ascii.reserve(text.size());
    for (const QChar ch : text) {
        if (ch.unicode() > 0x7f)
            return std::nullopt;
        ascii.append(char(ch.unicode()));
    }
    const char *p = ascii.constData();
    const char *const end = p + ascii.size();
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    const char *const body = p;
    if (equals_ignoring_case(body, end, "nan"))
        return nan_value;
    if (equals_ignoring_case(body, end, "inf") || equals_ignoring_case(body, end, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();

    // digits [. digits], at least one digit, then an optional exponent
    qsizetype int_digits = 0;
    qsizetype leading_zeros_after_point = 0;
    bool any_nonzero = false;
    qsizetype significant_int_digits = 0;
    while (p != end && is_digit(*p)) {
        if (*p != '0' || any_nonzero) {
            any_nonzero = true;
            ++significant_int_digits;
        }
        ++int_digits;
        ++p;
    }
    qsizetype frac_digits = 0;
    if (p != end && *p == '.') {
        ++p;
        while (p != end && is_digit(*p)) {
            if (*p != '0')
                any_nonzero = true;
            else if (!any_nonzero)
                ++leading_zeros_after_point;
            ++frac_digits;
            ++p;
        }
    }
    if (int_digits + frac_digits == 0)
        return std::nullopt;
    long long exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool exp_negative = false;
        if (p != end && (*p == '+' || *p == '-')) {
            exp_negative = *p == '-';
            ++p;
        }
        if (p == end || !is_digit(*p))
            return std::nullopt;
        while (p != end && is_digit(*p)) {
            if (exponent < 100000)
                exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        if (exp_negative)
            exponent = -exponent;
    }
    if (p != end)
        return std::nullopt;

    double value = 0.0;
    const auto result = std::from_chars(body, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small zero, as a float conversion does.
        const long long magnitude = significant_int_digits > 0 ? significant_int_digits + exponent
                                                               : exponent - leading_zeros_after_point;
        value = any_nonzero && magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// A number cell's value, reading the common types directly.
double number_value(const QVariant &cell)
{
    switch (cell.typeId()) {
    case QMetaType::Double:
        return *static_cast<const double *>(cell.constData());
    case QMetaType::LongLong:
        return double(*static_cast<const qlonglong *>(cell.constData()));
    case QMetaType::Int:
        return *static_cast<const int *>(cell.constData());
    default:
        return cell.toDouble();
    }
}

QString unsupported_text(const QVariant &cell)
{
    return QStringLiteral("unsupported value of type %1").arg(QString::fromLatin1(cell.metaType().name()));
}

// Writes `value` with 0 to 3 decimals into `out` (`capacity` chars; 400 hold any double),
// rounding the exact binary value to the nearest, a value exactly halfway to the even
// digit (as printf does); gives the length. This runs for every big-number cell of every feed batch, so
// ordinary magnitudes take a short integer path; the rest go through std::to_chars.
qsizetype write_fixed(double value, int decimals, char *out, qsizetype capacity)
{
    static constexpr double scales[] = {1.0, 10.0, 100.0, 1000.0};
    static constexpr unsigned long long divisors[] = {1, 10, 100, 1000};
    const double scale = scales[decimals];
    const double scaled = value * scale;
    if (!(std::abs(scaled) < 4.0e15)) {
        const auto result = std::to_chars(out, out + capacity, value, std::chars_format::fixed, decimals);
        return result.ptr - out;
    }
    // scaled is value * scale rounded; error is what the rounding lost, exactly, so a
    // product that only looks like a tie is rounded by its true side.
    const double error = std::fma(value, scale, -scaled);
    const double floor = std::floor(scaled);
    double rounded = 0.0;
    if (scaled - floor == 0.5 && error != 0.0)
        rounded = error > 0.0 ? floor + 1.0 : floor;
    else
        rounded = std::nearbyint(scaled); // ties to even in the default rounding mode
    const unsigned long long magnitude = static_cast<unsigned long long>(std::abs(rounded));
    const unsigned long long whole = magnitude / divisors[decimals];
    unsigned long long fraction = magnitude % divisors[decimals];

    qsizetype length = 0;
    if (std::signbit(value))
        out[length++] = '-';
    length = std::to_chars(out + length, out + capacity, whole).ptr - out;
    if (decimals > 0) {
        out[length++] = '.';
        for (int i = decimals - 1; i >= 0; --i) {
            out[length + i] = char('0' + fraction % 10);
            fraction /= 10;
        }
        length += decimals;
    }
    return length;
}

// `value` in fixed-point notation with `decimals` places, followed by `unit`.
QString fixed_text(double value, int decimals, QStringView unit)
{
    char buffer[400];
    qsizetype length = 0;
    if (std::isnan(value)) {
        length = 3;
        std::copy_n("nan", 3, buffer);
    } else {
        length = write_fixed(value, decimals, buffer, sizeof buffer);
    }
    QString text(length + unit.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < length; ++i)
        out[i] = QLatin1Char(buffer[i]);
    std::copy(unit.begin(), unit.end(), out + length);
    return text;
}

// How a double is usually written out: the shortest digits that read back the same, in
// positional form for exponents -4..15 (always with a fraction, "12.0") and otherwise
// as "1.5e-05".
QString usual_double_text(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // the shortest digits that read back the same, as "-d.ddde-XX"
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::abs(value), std::chars_format::scientific);
    const char *e = std::find(buffer, result.ptr, 'e');
    QString digits;
    for (const char *p = buffer; p != e; ++p)
        if (*p != '.')
            digits.append(QLatin1Char(*p));
    const char *exponent_begin = e + 1;
    if (exponent_begin != result.ptr && *exponent_begin == '+')
        ++exponent_begin;
    int exponent = 0;
    std::from_chars(exponent_begin, result.ptr, exponent);

    QString text;
    if (exponent >= -4 && exponent < 16) {
        if (exponent >= 0) {
            const qsizetype whole_length = exponent + 1;
            QString whole = digits.left(whole_length);
            if (digits.size() < whole_length)
                whole.append(QString(whole_length - digits.size(), QLatin1Char('0')));
            const QString fraction = digits.size() > whole_length ? digits.mid(whole_length) : QStringLiteral("0");
            text = whole + QLatin1Char('.') + fraction;
        } else {
            text = QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
        }
    } else {
        text = digits.left(1);
        if (digits.size() > 1)
            text += QLatin1Char('.') + digits.mid(1);
        text += QStringLiteral("e%1%2")
                    .arg(QLatin1Char(exponent < 0 ? '-' : '+'))
                    .arg(std::abs(exponent), 2, 10, QLatin1Char('0'));
    }
    if (std::signbit(value))
        text.prepend(QLatin1Char('-'));
    return text;
}

QString usual_text(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QStringLiteral("None");
    case QMetaType::Double:
    case QMetaType::Float:
        return usual_double_text(value.toDouble());
    default:
        return value.toString();
    }
}

} // namespace

bool is_number(const QVariant &s)
{
    switch (cell_kind(s)) {
    case CellKind::Number:
    case CellKind::MissingNumber:
        return true;
    case CellKind::Text:
        return parse_number_text(text_view(s)).has_value();
    case CellKind::Null:
    case CellKind::Other:
        break;
    }
    return false;
}

std::optional<double> format_number(const QVariant &num, QString *error)
{
    switch (cell_kind(num)) {
    case CellKind::Number:
    case CellKind::MissingNumber:
        return number_value(num);
    case CellKind::Text: {
        const QStringView text = text_view(num);
        if (const std::optional<double> value = parse_number_text(text))
            return value;
        const QByteArray line = QByteArrayLiteral("Invalid number: ") + text.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
        return std::nullopt;
    }
    case CellKind::Null:
        // The feed sends null for a value it does not have, just as it sends nothing at
        // all; reading null as the missing number makes it one more gap on the board
        // instead of an error that would throw away the whole batch of rows.
        return nan_value;
    case CellKind::Other:
        break;
    }
    if (error)
        *error = unsupported_text(num);
    return std::nullopt;
}

qsizetype find_level(double num, std::span<const double> levels)
{
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (num <= levels[i])
            return std::max<qsizetype>(qsizetype(i) - 1, 0);
    }
    return std::max<qsizetype>(qsizetype(levels.size()) - 1, 0);
}

QVariant bignum_to_str(const QVariant &num)
{
    double value = 0.0;
    switch (cell_kind(num)) {
    case CellKind::Other:
        logger::error(lcCore, QStringLiteral("An error occurred bignum_to_str: ") + unsupported_text(num));
        return {};
    case CellKind::Null: // a gap, like the missing number (see format_number)
    case CellKind::MissingNumber:
        return {};
    case CellKind::Text: {
        const QStringView text = text_view(num);
        const std::optional<double> parsed = parse_number_text(text);
        if (!parsed)
            return num; // "__" or any other text that is no number
        if (text == u"nan" || text == u"0")
            return {};
        value = *parsed;
        break;
    }
    case CellKind::Number:
        value = number_value(num);
        if (value == 0.0)
            return {};
        break;
    }
    const std::size_t level = std::size_t(find_level(value, unit_levels));
    const int decimals = level > 0 ? 3 : 0;
    return fixed_text(value / unit_levels[level], decimals, units[level]);
}

bool format_big_num(DataFrame &data)
{
    for (const QStringView name : num_columns) {
        QString error;
        const bool present = data.apply(name.toString(), [&error](const QVariant &cell) -> QVariant {
            if (!error.isEmpty())
                return cell;
            const std::optional<double> value = format_number(cell, &error);
            return value ? QVariant(*value) : QVariant();
        });
        if (present && !error.isEmpty()) {
            logger::error(lcCore, QStringLiteral("An error occurred format_big_num: ") + error);
            return false;
        }
    }
    for (const QStringView name : column_names)
        data.apply(name.toString(), bignum_to_str);

    // In one pass: null, the missing number, and the texts that stand for a gap.
    data.replace(QVariantList{QVariant(), QVariant(nan_value), QStringLiteral(""), QStringLiteral("nan"),
                              QStringLiteral("None")},
                 QVariant(gap_mark.toString()));
    return true;
}

std::optional<QString> get_key(const Vocabulary &dictionary, const QString &value)
{
    for (const Vocabulary::Entry &entry : dictionary) {
        if (entry.second == value)
            return entry.first;
    }
    return std::nullopt;
}

bool is_empty(const QString &s)
{
    return s.trimmed().isEmpty();
}

QString format_title(const QString &title)
{
    // Count characters, not UTF-16 units, so a title with emoji is cut where it reads.
    const QList<uint> characters = title.toUcs4();
    if (characters.size() <= 100)
        return title;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData()), 97) + QStringLiteral("...");
}

int format_for_digits(const QVariantHash &number_dict)
{
    static const QStringList fields{
        QStringLiteral("最新价"), QStringLiteral("最新"), QStringLiteral("昨收"), QStringLiteral("今开"),
        QStringLiteral("开盘"),   QStringLiteral("最高"), QStringLiteral("最低"), QStringLiteral("均价"),
        QStringLiteral("涨停价"), QStringLiteral("跌停价"),
    };
    int digits = 0;
    for (const QString &field : fields) {
        const auto it = number_dict.constFind(field);
        if (it == number_dict.constEnd())
            continue;
        const QString text = usual_text(it.value());
        const qsizetype point = text.indexOf(QLatin1Char('.'));
        if (point >= 0)
            digits = std::max(digits, int(text.size() - point - 1));
    }
    return digits;
}
