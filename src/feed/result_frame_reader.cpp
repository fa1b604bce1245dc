#include "feed/result_frame_reader.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

namespace feed {

namespace {

// Doubles hold every integer up to 2^53 exactly (as the tree reading assumes).
constexpr double kMaxExactInteger = 9007199254740992.0;

// Number literals longer than this are left to the tree reading.
constexpr qsizetype kMaxNumberLength = 40;

// A whole number of up to 18 digits always fits a qint64, as the tree reading keeps it.
constexpr qsizetype kMaxIntegerDigits = 18;

// A decimal with at most 15 significant digits reads back from its double unchanged.
constexpr int kExactDecimalDigits = 15;

// A scalar as it stands in the frame's text.
struct Token
{
    enum class Kind : quint8 { Missing, String, Number, True, False, Null };
    Kind kind = Kind::Missing;
    bool escaped = false;  // a string with escapes in it
    bool integer = false;  // a number without fraction or exponent
    bool exponent = false; // a number with an exponent
    const char16_t *begin = nullptr; // a string's text between its quotes, or a number's literal
    qsizetype size = 0;

    QStringView view() const { return QStringView(begin, size); }
};

// Outcome of turning a token into a value: read, or not one this reader can vouch for.
template <typename T>
using Read = std::optional<T>;

// Equality with a short ASCII name, without a library call for each member.
template <qsizetype N>
bool is_name(QStringView key, const char16_t (&name)[N])
{
    if (key.size() != N - 1)
        return false;
    const char16_t *k = key.utf16();
    for (qsizetype i = 0; i < N - 1; ++i)
        if (k[i] != name[i])
            return false;
    return true;
}

bool is_hex(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

int hex_value(char16_t c)
{
    if (c <= u'9')
        return c - u'0';
    return (c | 0x20) - u'a' + 10;
}

QString string_text(const Token &t)
{
    if (!t.escaped)
        return t.view().toString();
    // Escapes were checked while scanning: each is one UTF-16 unit.
    QString out(t.size, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    const char16_t *p = t.begin;
    const char16_t *const end = p + t.size;
    while (p != end) {
        if (*p != u'\\') {
            *o++ = *p++;
            continue;
        }
        ++p;
        switch (*p) {
        case u'b': *o++ = u'\b'; break;
        case u'f': *o++ = u'\f'; break;
        case u'n': *o++ = u'\n'; break;
        case u'r': *o++ = u'\r'; break;
        case u't': *o++ = u'\t'; break;
        case u'u':
            *o++ = char16_t((hex_value(p[1]) << 12) | (hex_value(p[2]) << 8) | (hex_value(p[3]) << 4) | hex_value(p[4]));
            p += 4;
            break;
        default: *o++ = *p; break; // " \ /
        }
        ++p;
    }
    out.truncate(o - reinterpret_cast<const char16_t *>(out.constData()));
    return out;
}

// The double a number literal stands for, correctly rounded as the tree reading does; none
// for what that reading would refuse (out of range) or what is too long to vouch for.
Read<double> number_value(const Token &t)
{
    if (t.size > kMaxNumberLength)
        return std::nullopt;
    char ascii[kMaxNumberLength];
    for (qsizetype i = 0; i < t.size; ++i)
        ascii[i] = char(t.begin[i]);
    double d = 0;
    const auto [end, error] = std::from_chars(ascii, ascii + t.size, d);
    if (error != std::errc() || end != ascii + t.size || !std::isfinite(d))
        return std::nullopt;
    return d;
}

qsizetype integer_digits(const Token &t)
{
    return t.begin[0] == u'-' ? t.size - 1 : t.size;
}

// Significant digits of a decimal literal (no exponent) whose value is 1 or more: the
// integer part has no leading zero, so they run from its start to the fraction's last
// non-zero digit.
int significant_digits(QStringView literal)
{
    if (literal.front() == u'-')
        literal = literal.mid(1);
    const qsizetype point = literal.indexOf(u'.');
    qsizetype last = literal.size() - 1;
    while (last > point && literal[last] == u'0')
        --last;
    return int(last > point ? last : point); // the point itself is not a digit
}

// value_text of a number, as the tree reading has it.
Read<QString> number_text(const Token &t)
{
    if (t.integer) {
        // Kept as a 64-bit integer by the tree reading and printed back: JSON allows no
        // leading zero, so that is the literal itself, except for "-0".
        if (integer_digits(t) > kMaxIntegerDigits)
            return std::nullopt;
        if (t.size == 2 && t.begin[0] == u'-' && t.begin[1] == u'0')
            return QStringLiteral("0");
        return t.view().toString();
    }
    const QStringView literal = t.view();
    const qsizetype point = literal.indexOf(u'.');
    const bool whole_part = point > 0 && !(point == 1 && literal[0] == u'0')
        && !(point == 2 && literal[0] == u'-' && literal[1] == u'0');
    if (!t.exponent && whole_part && significant_digits(literal) <= kExactDecimalDigits) {
        // A decimal of 1 or more with few enough digits: a whole number prints as one;
        // otherwise its shortest form is the literal without the fraction's trailing
        // zeros, and plain notation is the shorter one.
        qsizetype size = t.size;
        while (t.begin[size - 1] == u'0')
            --size;
        if (size == point + 1)
            size = point;
        return QStringView(t.begin, size).toString();
    }
    const Read<double> d = number_value(t);
    if (!d)
        return std::nullopt;
    if (std::trunc(*d) == *d && std::fabs(*d) < kMaxExactInteger)
        return QString::number(static_cast<qint64>(*d));
    return QString::number(*d, 'g', QLocale::FloatingPointShortest);
}

Read<QString> token_text(const Token &t)
{
    switch (t.kind) {
    case Token::Kind::String:
        return string_text(t);
    case Token::Kind::Number:
        return number_text(t);
    case Token::Kind::True:
        return QStringLiteral("true");
    case Token::Kind::False:
        return QStringLiteral("false");
    case Token::Kind::Missing:
    case Token::Kind::Null:
        break;
    }
    return QString();
}

Read<bool> token_is_blank(const Token &t)
{
    switch (t.kind) {
    case Token::Kind::String:
        return t.size == 0;
    case Token::Kind::Number: {
        if (t.integer)
            return integer_digits(t) == 1 && t.begin[t.size - 1] == u'0';
        const Read<double> d = number_value(t);
        if (!d)
            return std::nullopt;
        return *d == 0.0;
    }
    case Token::Kind::True:
        return false;
    case Token::Kind::False:
    case Token::Kind::Missing:
    case Token::Kind::Null:
        break;
    }
    return true;
}

// A bar's time in milliseconds, read as bar_datetime reads it; none when the bar is dropped.
Read<std::optional<qint64>> bar_ms(const Token &t)
{
    using Ms = std::optional<qint64>;
    if (t.kind == Token::Kind::Number && t.integer) {
        if (integer_digits(t) > kMaxIntegerDigits)
            return std::nullopt;
        qint64 ms = 0;
        for (const char16_t *c = t.begin; c != t.begin + t.size; ++c)
            if (*c != u'-')
                ms = ms * 10 + (*c - u'0');
        return Ms(t.begin[0] == u'-' ? -ms : ms);
    }
    if (t.kind == Token::Kind::Number) {
        const Read<double> d = number_value(t);
        if (!d)
            return std::nullopt;
        const double whole = std::trunc(*d);
        if (std::fabs(whole) >= kMaxExactInteger)
            return Ms();
        return Ms(static_cast<qint64>(whole));
    }
    if (t.kind == Token::Kind::String)
        return Ms(whole_number_text(string_text(t)));
    return Ms();
}

// The texts of the prices and volumes read so far, by their literal: bars repeat their
// prices (an open is often the last close), and a repeated one then shares the text read
// before instead of making another (QString's sharing makes that invisible).
class TextCache
{
public:
    // The text of a bar's value into `text`; false when it cannot be vouched for.
    bool text_of(const Token &t, QString &text)
    {
        const bool keyed = t.kind == Token::Kind::Number || (t.kind == Token::Kind::String && !t.escaped);
        if (!keyed || t.size > kMaxKey) {
            Read<QString> made = token_text(t);
            if (!made)
                return false;
            text = *std::move(made);
            return true;
        }
        quint32 hash = quint32(t.kind);
        for (qsizetype i = 0; i < t.size; ++i)
            hash = hash * 31 + t.begin[i];
        Slot &slot = m_slots[hash % kSlots];
        if (slot.kind == t.kind && slot.literal == t.view()) {
            text = slot.text;
            return true;
        }
        Read<QString> made = token_text(t);
        if (!made)
            return false;
        slot = Slot{t.kind, t.view(), *made};
        text = *std::move(made);
        return true;
    }

private:
    static constexpr qsizetype kMaxKey = 24;
    static constexpr quint32 kSlots = 1021;

    struct Slot
    {
        Token::Kind kind = Token::Kind::Missing;
        QStringView literal;
        QString text;
    };
    std::vector<Slot> m_slots = std::vector<Slot>(kSlots);
};

// The scan of one frame: strict JSON of the known shape, or a stop (false) at the first
// thing it does not take. Bars are made as they are met; the frame's type decides at the
// end whether they are used.
class Scanner
{
public:
    explicit Scanner(QStringView text, ServerFrame &frame)
        : m_p(text.utf16())
        , m_end(m_p + text.size())
        , m_frame(frame)
    {
    }

    bool read_root()
    {
        skip_blanks();
        unsigned seen = 0;
        const bool ok = read_object([&](QStringView key) {
            if (is_name(key, u"type"))
                return once(seen, 1) && read_scalar(m_type) && m_type.kind == Token::Kind::String;
            if (is_name(key, u"req_id"))
                return once(seen, 2) && read_scalar(m_req_id);
            if (is_name(key, u"data"))
                return once(seen, 4) && read_data();
            Token ignored;
            return read_scalar(ignored);
        });
        skip_blanks();
        return ok && m_p == m_end && (seen & 4) != 0;
    }

    // The bars' times, one for each bar read.
    void put_datetimes()
    {
        const QList<std::optional<QString>> texts = bar_datetimes_of_ms(m_times);
        KlineBars &bars = m_frame.bars;
        qsizetype kept = 0;
        for (qsizetype i = 0; i < bars.size(); ++i) {
            if (!texts[i]) {
                ++m_frame.dropped_bars;
                continue;
            }
            if (kept != i)
                bars[kept] = std::move(bars[i]);
            bars[kept++].datetime = *texts[i];
        }
        bars.resize(kept);
    }

    Token m_type;
    Token m_req_id;
    Token m_status;
    int m_data_members = 0;
    bool m_bars_listed = false;
    QList<qint64> m_times;
    TextCache m_texts;

private:
    static bool once(unsigned &seen, unsigned bit)
    {
        if (seen & bit)
            return false; // a key written twice: the tree reading keeps the last one
        seen |= bit;
        return true;
    }

    bool read_data()
    {
        unsigned seen = 0;
        return read_object([&](QStringView key) {
            ++m_data_members;
            if (is_name(key, u"status"))
                return once(seen, 1) && read_scalar(m_status);
            if (is_name(key, u"bars")) {
                if (!once(seen, 2))
                    return false;
                if (m_p != m_end && *m_p == u'[') {
                    m_bars_listed = true;
                    return read_bars();
                }
            }
            Token ignored;
            return read_scalar(ignored);
        });
    }

    bool read_bars()
    {
        ++m_p; // [
        const qsizetype expected = (m_end - m_p) / 64; // a bar takes 70 characters or more
        m_frame.bars.reserve(expected);
        m_times.reserve(expected);
        skip_blanks();
        if (m_p != m_end && *m_p == u']') {
            ++m_p;
            return true;
        }
        for (;;) {
            skip_blanks();
            if (m_p != m_end && *m_p == u'{') {
                if (!read_bar())
                    return false;
            } else {
                Token ignored; // not an object: not a bar
                if (!read_scalar(ignored))
                    return false;
            }
            skip_blanks();
            if (m_p == m_end)
                return false;
            const char16_t c = *m_p++;
            if (c == u']')
                return true;
            if (c != u',')
                return false;
        }
    }

    bool read_bar()
    {
        enum { Time, Open, High, Low, Close, Volume, Fields };
        Token fields[Fields];
        unsigned seen = 0;
        const bool ok = read_object([&](QStringView key) {
            int field = -1;
            if (is_name(key, u"t_local_ms"))
                field = Time;
            else if (key.size() == 1)
                switch (key.front().unicode()) {
                case u'o': field = Open; break;
                case u'h': field = High; break;
                case u'l': field = Low; break;
                case u'c': field = Close; break;
                case u'v': field = Volume; break;
                default: break;
                }
            if (field < 0) {
                Token ignored;
                return read_scalar(ignored);
            }
            return once(seen, 1u << field) && read_scalar(fields[field]);
        });
        if (!ok)
            return false;
        // A value this reader cannot vouch for stops the scan.
        const Read<std::optional<qint64>> ms = bar_ms(fields[Time]);
        if (!ms)
            return false;
        if (!*ms) {
            ++m_frame.dropped_bars;
            return true;
        }
        KlineBar bar; // its time's text comes with the others' once all are read
        QString *texts[] = {&bar.open, &bar.high, &bar.low, &bar.close, &bar.volume};
        for (int i = Open; i < Fields; ++i) {
            if (!m_texts.text_of(fields[i], *texts[i - Open]))
                return false;
        }
        m_frame.bars.append(std::move(bar));
        m_times.append(**ms);
        return true;
    }

    // An object whose member values `member` reads, the scan standing on each value.
    template <typename Member>
    bool read_object(Member member)
    {
        if (m_p == m_end || *m_p != u'{')
            return false;
        ++m_p;
        skip_blanks();
        if (m_p != m_end && *m_p == u'}') {
            ++m_p;
            return true;
        }
        for (;;) {
            skip_blanks();
            Token key;
            if (m_p == m_end || *m_p != u'"' || !read_string(key) || key.escaped)
                return false;
            skip_blanks();
            if (m_p == m_end || *m_p != u':')
                return false;
            ++m_p;
            skip_blanks();
            if (!member(key.view()))
                return false;
            skip_blanks();
            if (m_p == m_end)
                return false;
            const char16_t c = *m_p++;
            if (c == u'}')
                return true;
            if (c != u',')
                return false;
        }
    }

    bool read_scalar(Token &t)
    {
        if (m_p == m_end)
            return false;
        switch (*m_p) {
        case u'"':
            return read_string(t);
        case u't':
            return read_word(u"true", Token::Kind::True, t);
        case u'f':
            return read_word(u"false", Token::Kind::False, t);
        case u'n':
            return read_word(u"null", Token::Kind::Null, t);
        default:
            return read_number(t);
        }
    }

    bool read_word(QStringView word, Token::Kind kind, Token &t)
    {
        if (m_end - m_p < word.size() || QStringView(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        t.kind = kind;
        return true;
    }

    bool read_string(Token &t)
    {
        ++m_p; // "
        t.kind = Token::Kind::String;
        t.begin = m_p;
        while (m_p != m_end) {
            const char16_t c = *m_p;
            if (c == u'"') {
                t.size = m_p - t.begin;
                ++m_p;
                return true;
            }
            if (c == u'\\') {
                t.escaped = true;
                if (m_end - m_p < 2)
                    return false;
                const char16_t e = m_p[1];
                if (e == u'u') {
                    if (m_end - m_p < 6 || !is_hex(m_p[2]) || !is_hex(m_p[3]) || !is_hex(m_p[4]) || !is_hex(m_p[5]))
                        return false;
                    const int unit = (hex_value(m_p[2]) << 12) | (hex_value(m_p[3]) << 8);
                    if (unit >= 0xd800 && unit < 0xe000)
                        return false; // half of a pair: left to the tree reading
                    m_p += 6;
                    continue;
                }
                if (e != u'"' && e != u'\\' && e != u'/' && e != u'b' && e != u'f' && e != u'n' && e != u'r'
                    && e != u't')
                    return false;
                m_p += 2;
                continue;
            }
            if (c < 0x20)
                return false;
            if (c >= 0xd800 && c < 0xe000) {
                // A whole pair passes as it is; a lone half would not survive the frame's
                // UTF-8 form.
                if (c >= 0xdc00 || m_end - m_p < 2 || m_p[1] < 0xdc00 || m_p[1] >= 0xe000)
                    return false;
                m_p += 2;
                continue;
            }
            ++m_p;
        }
        return false;
    }

    static bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

    bool read_number(Token &t)
    {
        t.kind = Token::Kind::Number;
        t.begin = m_p;
        t.integer = true;
        if (m_p != m_end && *m_p == u'-')
            ++m_p;
        if (m_p == m_end || !is_digit(*m_p))
            return false;
        if (*m_p == u'0')
            ++m_p;
        else
            while (m_p != m_end && is_digit(*m_p))
                ++m_p;
        if (m_p != m_end && *m_p == u'.') {
            t.integer = false;
            ++m_p;
            if (m_p == m_end || !is_digit(*m_p))
                return false;
            while (m_p != m_end && is_digit(*m_p))
                ++m_p;
        }
        if (m_p != m_end && (*m_p == u'e' || *m_p == u'E')) {
            t.integer = false;
            t.exponent = true;
            ++m_p;
            if (m_p != m_end && (*m_p == u'+' || *m_p == u'-'))
                ++m_p;
            if (m_p == m_end || !is_digit(*m_p))
                return false;
            while (m_p != m_end && is_digit(*m_p))
                ++m_p;
        }
        t.size = m_p - t.begin;
        return t.size <= kMaxNumberLength;
    }

    void skip_blanks()
    {
        while (m_p != m_end && (*m_p == u' ' || *m_p == u'\n' || *m_p == u'\r' || *m_p == u'\t'))
            ++m_p;
    }

    const char16_t *m_p;
    const char16_t *const m_end;
    ServerFrame &m_frame;
};

} // namespace

std::optional<ServerFrame> read_result_frame(QStringView text)
{
    ServerFrame frame;
    Scanner scan(text, frame);
    if (!scan.read_root())
        return std::nullopt;
    const Read<QString> type = token_text(scan.m_type);
    if (!type || *type != QLatin1String("result"))
        return std::nullopt;

    frame.kind = ServerFrame::Kind::Result;
    const Read<bool> id_blank = token_is_blank(scan.m_req_id);
    if (!id_blank)
        return std::nullopt;
    if (!*id_blank) {
        Read<QString> id = token_text(scan.m_req_id);
        if (!id)
            return std::nullopt;
        frame.req_id = *std::move(id);
    }
    const auto no_bars = [&frame] {
        frame.bars.clear();
        frame.dropped_bars = 0;
    };
    if (scan.m_data_members == 0) { // an empty answer
        no_bars();
        return frame;
    }
    const Read<bool> status_blank = token_is_blank(scan.m_status);
    if (!status_blank)
        return std::nullopt;
    if (!*status_blank) {
        const Read<QString> status = token_text(scan.m_status);
        if (!status)
            return std::nullopt;
        if (*status == QLatin1String("retry")) {
            no_bars();
            frame.retry = true;
            return frame;
        }
    }
    if (scan.m_bars_listed)
        scan.put_datetimes();
    else
        no_bars();
    return frame;
}

} // namespace feed
