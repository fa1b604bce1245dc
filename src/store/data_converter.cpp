#include "store/data_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTime>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/logger.h"

namespace {

constexpr int kBusyTimeoutMs = 5000;

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString error_text(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

bool is_integer_type(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool is_real_type(int type)
{
    return type == QMetaType::Double || type == QMetaType::Float;
}

QString time_text(const QTime &time)
{
    return time.toString(time.msec() == 0 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm:ss.zzz"));
}

// The text a value that SQLite has no type for is stored as.
QString stored_text(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time_text(dt.time());
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return time_text(value.toTime());
    default:
        return value.toString();
    }
}

void bind_value(SQLite::Statement &statement, int index, const QVariant &value)
{
    const int type = value.typeId();
    if (is_gap_cell(value)) {
        statement.bind(index);
    } else if (type == QMetaType::Bool) {
        statement.bind(index, int32_t(value.toBool() ? 1 : 0));
    } else if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
        statement.bind(index, int64_t(value.toULongLong()));
    } else if (is_integer_type(type)) {
        statement.bind(index, int64_t(value.toLongLong()));
    } else if (is_real_type(type)) {
        statement.bind(index, value.toDouble());
    } else if (type == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        statement.bind(index, bytes.constData(), int(bytes.size()));
    } else {
        statement.bind(index, utf8(stored_text(value)));
    }
}

void bind_all(SQLite::Statement &statement, const QVariantList &params)
{
    for (qsizetype i = 0; i < params.size(); ++i)
        bind_value(statement, int(i + 1), params.at(i));
}

QVariant column_value(const SQLite::Column &column)
{
    switch (column.getType()) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(column.getInt64()));
    case SQLITE_FLOAT:
        return QVariant(column.getDouble());
    case SQLITE_TEXT: {
        const char *text = column.getText();
        return QVariant(QString::fromUtf8(text, column.getBytes()));
    }
    case SQLITE_BLOB: {
        const auto *blob = static_cast<const char *>(column.getBlob());
        return QVariant(QByteArray(blob, column.getBytes()));
    }
    default:
        return {};
    }
}

StoreRow current_row(SQLite::Statement &statement)
{
    StoreRow row;
    const int count = statement.getColumnCount();
    row.reserve(count);
    for (int i = 0; i < count; ++i)
        row.append(column_value(statement.getColumn(i)));
    return row;
}

QStringList column_names(SQLite::Statement &statement)
{
    QStringList names;
    const int count = statement.getColumnCount();
    for (int i = 0; i < count; ++i)
        names.append(QString::fromUtf8(statement.getColumnName(i)));
    return names;
}

// Values as a reader would write them down: texts in single quotes, NULL for no value.
QString printed_value(const QVariant &value)
{
    if (is_gap_cell(value))
        return QStringLiteral("NULL");
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList items;
        for (const QVariant &item : value.toList())
            items.append(printed_value(item));
        return QLatin1Char('(') + items.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    if (value.typeId() == QMetaType::QString)
        return QLatin1Char('\'') + value.toString() + QLatin1Char('\'');
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("<%1 bytes>").arg(value.toByteArray().size());
    return stored_text(value);
}

QString printed_params(const QVariantList &params)
{
    return printed_value(QVariant(params));
}

QString printed_rows(const QList<QVariantList> &rows)
{
    QStringList items;
    for (const QVariantList &row : rows)
        items.append(printed_params(row));
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

void write_failure_line(DataConverter::Failure kind, const QString &query_sql, const QString &printed,
                        const QString &error)
{
    QString message;
    switch (kind) {
    case DataConverter::Failure::Insert:
        message = QStringLiteral("插入数据失败: ");
        break;
    case DataConverter::Failure::InsertMany:
        message = QStringLiteral("批量插入数据失败: ");
        break;
    case DataConverter::Failure::Select:
        message = QStringLiteral("查询数据失败: ");
        break;
    case DataConverter::Failure::ReadDf:
        message = QStringLiteral("读取df失败: ");
        break;
    case DataConverter::Failure::DfToSql:
        logger::error(QStringLiteral("将DataFrame写入数据库失败，错误信息：") + error);
        return;
    }
    // Without log_params the parameters are left out and the rest stays as it is.
    logger::error(query_sql + QStringLiteral(", ") + printed + message + error);
}

// The declared type of a frame column, by the kinds of its values (gaps ignored): one
// kind gives its type, whole and real numbers together REAL, true/false with whole
// numbers INTEGER, anything else (mixed, other, no value at all) TEXT.
QString column_type(const QVariantList &cells)
{
    enum Kind { None, Text, Whole, Real, Bool, DateTime, Date, Time, Other };
    Kind kind = None;
    for (const QVariant &cell : cells) {
        if (is_gap_cell(cell))
            continue;
        const int type = cell.typeId();
        Kind k = Other;
        if (type == QMetaType::QString)
            k = Text;
        else if (is_integer_type(type))
            k = Whole;
        else if (is_real_type(type))
            k = Real;
        else if (type == QMetaType::Bool)
            k = Bool;
        else if (type == QMetaType::QDateTime)
            k = DateTime;
        else if (type == QMetaType::QDate)
            k = Date;
        else if (type == QMetaType::QTime)
            k = Time;
        if (kind == None || kind == k) {
            kind = k;
        } else if ((kind == Whole && k == Real) || (kind == Real && k == Whole)) {
            kind = Real;
        } else if ((kind == Whole && k == Bool) || (kind == Bool && k == Whole)) {
            kind = Whole;
        } else {
            return QStringLiteral("TEXT");
        }
    }
    switch (kind) {
    case Whole:
    case Bool:
        return QStringLiteral("INTEGER");
    case Real:
        return QStringLiteral("REAL");
    case DateTime:
        return QStringLiteral("TIMESTAMP");
    case Date:
        return QStringLiteral("DATE");
    case Time:
        return QStringLiteral("TIME");
    default:
        return QStringLiteral("TEXT");
    }
}

// For the code-list replacement only: commits that do not wait for the disk. The swap
// is atomic either way, so a power cut can at worst bring back the old list, whole, and
// the list is downloaded again; NORMAL (never OFF) still syncs every checkpoint, so the
// file itself is never damaged. Everything else commits with FULL.
auto relaxed_sync(SQLite::Database &db)
{
    db.exec("PRAGMA synchronous=NORMAL");
    return qScopeGuard([&db] {
        try {
            db.exec("PRAGMA synchronous=FULL");
        } catch (const std::exception &) {
            // the connection is broken; the next operation reports it
        }
    });
}

struct StatementFinalizer
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};

const QRegularExpression &whole_number_text()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    return pattern;
}

} // namespace

// A frame's cells made ready for binding: converted once, outside the store lock, so a
// batch under the lock only binds and steps (texts as UTF-8 in one buffer, bound
// without copying).
class StagedRows
{
public:
    explicit StagedRows(const DataFrame &df)
        : m_columns(df.column_count())
        , m_rows(df.row_count())
    {
        m_cells.resize(std::size_t(m_columns * m_rows));
        m_bytes.resize(m_columns * m_rows * 8);
        QStringEncoder utf8_encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
        for (qsizetype c = 0; c < m_columns; ++c) {
            const QVariantList cells = df.column(c);
            m_types.append(column_type(cells));
            for (qsizetype r = 0; r < m_rows; ++r)
                m_cells[std::size_t(r * m_columns + c)] = convert(cells.at(r), utf8_encoder);
        }
    }

    qsizetype columns() const { return m_columns; }
    qsizetype rows() const { return m_rows; }
    const QStringList &types() const { return m_types; }

    // Binds every column of one row; SQLITE_OK or the first error code.
    int bind_row(sqlite3_stmt *statement, qsizetype row) const
    {
        const Cell *cells = m_cells.data() + row * m_columns;
        for (qsizetype c = 0; c < m_columns; ++c) {
            const Cell &cell = cells[c];
            const int index = int(c + 1);
            int rc = SQLITE_OK;
            switch (cell.kind) {
            case Kind::Null:
                rc = sqlite3_bind_null(statement, index);
                break;
            case Kind::Whole:
                rc = sqlite3_bind_int64(statement, index, cell.whole);
                break;
            case Kind::Real:
                rc = sqlite3_bind_double(statement, index, cell.real);
                break;
            case Kind::Text:
                rc = sqlite3_bind_text(statement, index, m_bytes.constData() + cell.offset, cell.size, SQLITE_STATIC);
                break;
            case Kind::Blob:
                rc = sqlite3_bind_blob(statement, index, m_bytes.constData() + cell.offset, cell.size, SQLITE_STATIC);
                break;
            }
            if (rc != SQLITE_OK)
                return rc;
        }
        return SQLITE_OK;
    }

private:
    enum class Kind : quint8 { Null, Whole, Real, Text, Blob };
    struct Cell
    {
        Kind kind = Kind::Null;
        int size = 0;
        union {
            sqlite3_int64 whole = 0;
            double real;
            qsizetype offset;
        };
    };

    Cell convert(const QVariant &value, QStringEncoder &encoder)
    {
        Cell cell;
        const int type = value.typeId();
        // The frame gives texts, qlonglong and double: those without a detour.
        if (type == QMetaType::QString) {
            append_text(cell, *static_cast<const QString *>(value.constData()), encoder);
        } else if (type == QMetaType::LongLong) {
            cell.kind = Kind::Whole;
            cell.whole = *static_cast<const qlonglong *>(value.constData());
        } else if (type == QMetaType::Double && !std::isnan(*static_cast<const double *>(value.constData()))) {
            cell.kind = Kind::Real;
            cell.real = *static_cast<const double *>(value.constData());
        } else if (is_gap_cell(value)) {
            cell.kind = Kind::Null;
        } else if (is_real_type(type)) {
            cell.kind = Kind::Real;
            cell.real = value.toDouble();
        } else if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
            cell.kind = Kind::Whole;
            cell.whole = sqlite3_int64(value.toULongLong());
        } else if (is_integer_type(type)) {
            cell.kind = Kind::Whole;
            cell.whole = value.toLongLong();
        } else if (type == QMetaType::Bool) {
            cell.kind = Kind::Whole;
            cell.whole = value.toBool() ? 1 : 0;
        } else if (type == QMetaType::QByteArray) {
            const QByteArray bytes = value.toByteArray();
            std::memcpy(reserve_bytes(bytes.size()), bytes.constData(), std::size_t(bytes.size()));
            cell.kind = Kind::Blob;
            cell.offset = m_used;
            cell.size = int(bytes.size());
            m_used += cell.size;
        } else {
            append_text(cell, stored_text(value), encoder);
        }
        return cell;
    }

    // Room for `size` more bytes after the m_used bytes in use, growing by doubling.
    char *reserve_bytes(qsizetype size)
    {
        if (m_used + size > m_bytes.size())
            m_bytes.resize(std::max(2 * m_bytes.size(), m_used + size));
        return m_bytes.data() + m_used;
    }

    void append_text(Cell &cell, QStringView text, QStringEncoder &encoder)
    {
        char *start = reserve_bytes(encoder.requiredSpace(text.size()));
        const char *end = encoder.appendToBuffer(start, text);
        cell.kind = Kind::Text;
        cell.offset = m_used;
        cell.size = int(end - start);
        m_used += cell.size;
    }

    qsizetype m_columns = 0;
    qsizetype m_rows = 0;
    QStringList m_types;
    std::vector<Cell> m_cells; // row by row
    QByteArray m_bytes;        // texts and blobs; only the first m_used bytes are in use
    qsizetype m_used = 0;
};

QVariant StoreRecord::value(const QString &column) const
{
    const qsizetype i = columns.indexOf(column);
    return i < 0 ? QVariant() : values.value(i);
}

QString quote_identifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

DataConverter::DataConverter(const QString &data_path)
    : m_db_name(data_path + QStringLiteral("/config/data.db"))
{
}

DataConverter::~DataConverter() = default;

void StoreLock::lock()
{
    std::unique_lock lock(m_mutex);
    const quint64 ticket = m_next++;
    m_turn.wait(lock, [&] { return m_serving == ticket; });
}

void StoreLock::unlock()
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_serving;
    }
    m_turn.notify_all();
}

std::unique_lock<StoreLock> DataConverter::lock_opened() const
{
    {
        std::unique_lock state(m_state_mutex);
        m_opened.wait_for(state, opening_wait, [this] { return m_opening_finished; });
    }
    return std::unique_lock(m_lock);
}

SQLite::Database &DataConverter::connection() const
{
    if (!m_conn)
        throw std::runtime_error("the store is not open");
    return *m_conn;
}

bool DataConverter::is_open() const
{
    const auto lock = lock_opened();
    return m_conn != nullptr;
}

void DataConverter::init_sql()
{
    const std::lock_guard lock(m_lock);
    {
        const std::lock_guard state(m_state_mutex);
        if (m_opening_finished)
            return; // the store is opened once per run
    }
    if (m_conn)
        return;

    const QString folder = QFileInfo(m_db_name).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            fail(QStringLiteral("cannot create the folder ") + folder);
        // Remembered logins and watchlists are nobody else's business.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                          | QFile::WriteUser | QFile::ExeUser);
    }
    create_database_if_not_exists();

    auto conn = std::make_unique<SQLite::Database>(utf8(m_db_name), SQLite::OPEN_READWRITE | SQLite::OPEN_FULLMUTEX,
                                                   kBusyTimeoutMs);
    conn->exec("PRAGMA journal_mode=WAL");
    conn->exec("PRAGMA synchronous=FULL");
    m_conn = std::move(conn);
    create_table();
}

void DataConverter::finish_opening()
{
    {
        const std::lock_guard state(m_state_mutex);
        m_opening_finished = true;
    }
    m_opened.notify_all();
}

void DataConverter::create_database_if_not_exists()
{
    if (QFileInfo::exists(m_db_name))
        return;
    // An empty file is an empty database. Made here, mode 0600, so SQLite's own files
    // beside it (the WAL and its index) take the same owner-only mode.
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(m_db_name).constData(), O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (errno == EEXIST)
            return;
        fail(QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(": ") + m_db_name);
    }
    ::close(fd);
#else
    QFile file(m_db_name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        fail(file.errorString() + QStringLiteral(": ") + m_db_name);
#endif
}

void DataConverter::create_table()
{
    try {
        m_conn->exec("CREATE TABLE IF NOT EXISTS user ("
                     "id INTEGER PRIMARY KEY, "
                     "username TEXT UNIQUE, "
                     "password TEXT, "
                     "nickname TEXT, "
                     "rolename TEXT, "
                     "email TEXT, "
                     "phone TEXT, "
                     "agennumber TEXT, "
                     "avatar TEXT, "
                     "sex TEXT, "
                     "deptid TEXT, "
                     "deptname TEXT, "
                     "update_time TEXT)");
        m_conn->exec("CREATE TABLE IF NOT EXISTS select_code ("
                     "id INTEGER PRIMARY KEY, "
                     "username TEXT, "
                     "code TEXT, "
                     "name TEXT, "
                     "market TEXT, "
                     "exchange TEXT, "
                     "UNIQUE (username, code, name, market, exchange))");
    } catch (const std::exception &e) {
        logger::error(QStringLiteral("创建数据库失败: ") + error_text(e));
    }
}

bool DataConverter::create_chart_table(const QString &table_name)
{
    try {
        const auto lock = lock_opened();
        connection().exec(utf8(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quote_identifier(table_name)
                               + QStringLiteral(" (id TEXT PRIMARY KEY, code TEXT, market TEXT, data TEXT)")));
        return true;
    } catch (const std::exception &e) {
        logger::error(QStringLiteral("创建数据库失败: ") + error_text(e));
        return false;
    }
}

void DataConverter::close_connection()
{
    const auto lock = lock_opened();
    m_conn.reset();
}

std::optional<StoreRow> DataConverter::is_instance(const std::optional<StoreRow> &result)
{
    if (result)
        return result;
    logger::error(QStringLiteral("NULL查询结果不是列表或元组，请检查数据库"));
    return std::nullopt;
}

std::optional<qint64> DataConverter::is_int(const QVariant &value)
{
    const int type = value.typeId();
    QString error;
    if (is_gap_cell(value)) {
        error = QStringLiteral("no value");
    } else if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
        const qulonglong n = value.toULongLong();
        if (n <= qulonglong(std::numeric_limits<qint64>::max()))
            return qint64(n);
        error = QStringLiteral("the number is too large");
    } else if (is_integer_type(type)) {
        return value.toLongLong();
    } else if (is_real_type(type)) {
        const double real = value.toDouble();
        if (std::isfinite(real) && std::abs(real) < 9.2e18)
            return qint64(std::trunc(real));
        error = QStringLiteral("the number is not finite or too large");
    } else if (type == QMetaType::QString) {
        const QString text = value.toString();
        bool ok = false;
        const qint64 n = whole_number_text().match(text).hasMatch() ? text.trimmed().toLongLong(&ok) : 0;
        if (ok)
            return n;
        error = QStringLiteral("the text is not a whole number");
    } else {
        error = QStringLiteral("the value is not a number");
    }
    logger::error(printed_value(value) + QStringLiteral("查询结果不是数字，请检查数据库:") + error);
    return std::nullopt;
}

bool DataConverter::insert_one(const QString &query_sql, const QVariantList &params, bool log_params)
{
    try {
        const auto lock = lock_opened();
        SQLite::Statement statement(connection(), utf8(query_sql));
        bind_all(statement, params);
        statement.exec();
        return true;
    } catch (const std::exception &e) {
        log_failure(Failure::Insert, query_sql, params, log_params, error_text(e));
        return false;
    }
}

bool DataConverter::insert_many(const QString &query_sql, const QList<QVariantList> &params, bool log_params)
{
    try {
        const auto lock = lock_opened();
        SQLite::Database &db = connection();
        SQLite::Transaction transaction(db);
        if (!params.isEmpty()) {
            SQLite::Statement statement(db, utf8(query_sql));
            for (const QVariantList &row : params) {
                statement.reset();
                statement.clearBindings();
                bind_all(statement, row);
                statement.exec();
            }
        }
        transaction.commit();
        return true;
    } catch (const std::exception &e) {
        write_failure_line(Failure::InsertMany, query_sql, log_params ? printed_rows(params) : QString(),
                           error_text(e));
        return false;
    }
}

std::optional<QVariant> DataConverter::select_first_value(const QString &query_sql, const QVariantList &params,
                                                          bool log_params)
{
    try {
        const auto lock = lock_opened();
        SQLite::Statement statement(connection(), utf8(query_sql));
        bind_all(statement, params);
        if (!statement.executeStep())
            throw std::runtime_error("the query gave no row");
        return column_value(statement.getColumn(0));
    } catch (const std::exception &e) {
        log_failure(Failure::Select, query_sql, params, log_params, error_text(e));
        return std::nullopt;
    }
}

std::optional<qint64> DataConverter::select_one_int(const QString &query_sql, const QVariantList &params,
                                                    bool log_params)
{
    const std::optional<QVariant> first = select_first_value(query_sql, params, log_params);
    return first ? is_int(*first) : std::nullopt;
}

std::optional<QVariant> DataConverter::select_one_str(const QString &query_sql, const QVariantList &params,
                                                      bool log_params)
{
    const std::optional<QVariant> first = select_first_value(query_sql, params, log_params);
    if (!first || is_null_cell(*first))
        return std::nullopt;
    return first;
}

std::optional<StoreRecord> DataConverter::select_one_dict(const QString &query_sql, const QVariantList &params,
                                                          QString *error)
{
    try {
        const auto lock = lock_opened();
        SQLite::Statement statement(connection(), utf8(query_sql));
        bind_all(statement, params);
        StoreRecord record;
        if (statement.executeStep()) {
            record.columns = column_names(statement);
            record.values = current_row(statement);
        }
        return record;
    } catch (const std::exception &e) {
        if (error)
            *error = error_text(e);
        return std::nullopt;
    }
}

std::optional<StoreRow> DataConverter::select_one(const QString &query_sql, const QVariantList &params,
                                                  bool log_params)
{
    std::optional<StoreRow> row;
    try {
        const auto lock = lock_opened();
        SQLite::Statement statement(connection(), utf8(query_sql));
        bind_all(statement, params);
        if (statement.executeStep())
            row = current_row(statement);
    } catch (const std::exception &e) {
        log_failure(Failure::Select, query_sql, params, log_params, error_text(e));
        return std::nullopt;
    }
    return is_instance(row);
}

std::optional<StoreRows> DataConverter::select_all(const QString &query_sql, const QVariantList &params,
                                                   bool log_params)
{
    try {
        const auto lock = lock_opened();
        SQLite::Statement statement(connection(), utf8(query_sql));
        bind_all(statement, params);
        StoreRows rows;
        while (statement.executeStep())
            rows.append(current_row(statement));
        return rows;
    } catch (const std::exception &e) {
        log_failure(Failure::Select, query_sql, params, log_params, error_text(e));
        return std::nullopt;
    }
}

std::optional<DataFrame> DataConverter::read_to_df(const QString &query_sql, const QVariantList &params,
                                                   bool log_params)
{
    try {
        const auto lock = lock_opened();
        SQLite::Statement statement(connection(), utf8(query_sql));
        bind_all(statement, params);
        DataFrame frame(column_names(statement));
        while (statement.executeStep())
            frame.append_row(current_row(statement));
        return frame;
    } catch (const std::exception &e) {
        log_failure(Failure::ReadDf, query_sql, params, log_params, error_text(e));
        return std::nullopt;
    }
}

bool DataConverter::write_batch(const QString &insert_sql, const StagedRows &rows, qsizetype first,
                                qsizetype count, QString *error)
{
    const auto lock = lock_opened();
    SQLite::Database &db = connection();
    sqlite3 *handle = db.getHandle();
    const auto restore = relaxed_sync(db);
    SQLite::Transaction transaction(db);

    sqlite3_stmt *raw = nullptr;
    const QByteArray sql = insert_sql.toUtf8();
    if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &raw, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(handle));
        return false;
    }
    const std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(raw);

    for (qsizetype r = first; r < first + count; ++r) {
        if (rows.bind_row(raw, r) != SQLITE_OK || sqlite3_step(raw) != SQLITE_DONE) {
            *error = QString::fromUtf8(sqlite3_errmsg(handle));
            return false;
        }
        sqlite3_reset(raw);
    }
    transaction.commit();
    return true;
}

bool DataConverter::df_to_sql(const DataFrame &df, const QString &table_name, int batch_size)
{
    const std::lock_guard replacing(m_replace_mutex);
    const QString staging = quote_identifier(table_name + QStringLiteral("_staging"));
    const QString target = quote_identifier(table_name);
    bool staged = false;
    QString error;
    try {
        if (df.column_count() == 0)
            fail(QStringLiteral("the frame has no columns"));
        if (df.row_count() == 0)
            fail(QStringLiteral("the frame has no rows; the old table is kept"));
        if (batch_size < 1)
            batch_size = 1000;

        const StagedRows rows(df);
        QStringList names;
        QStringList definitions;
        for (qsizetype c = 0; c < df.column_count(); ++c) {
            names.append(quote_identifier(df.columns().at(c)));
            definitions.append(names.last() + QLatin1Char(' ') + rows.types().at(c));
        }
        {
            const auto lock = lock_opened();
            SQLite::Database &db = connection();
            const auto restore = relaxed_sync(db);
            // A staging table left by a killed run is thrown away first.
            db.exec(utf8(QStringLiteral("DROP TABLE IF EXISTS ") + staging));
            staged = true;
            db.exec(utf8(QStringLiteral("CREATE TABLE ") + staging + QStringLiteral(" (")
                         + definitions.join(QStringLiteral(", ")) + QLatin1Char(')')));
        }

        QStringList marks;
        marks.fill(QStringLiteral("?"), names.size());
        const QString insert_sql = QStringLiteral("INSERT INTO ") + staging + QStringLiteral(" (")
            + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "))
            + QLatin1Char(')');
        // The lock is taken per batch, so the GUI thread's reads slip in between batches.
        int batch = 0;
        for (qsizetype first = 0; first < df.row_count(); first += batch_size, ++batch) {
            if (m_before_batch && !m_before_batch(batch))
                fail(QStringLiteral("the write was stopped"));
            const qsizetype count = std::min<qsizetype>(batch_size, df.row_count() - first);
            if (!write_batch(insert_sql, rows, first, count, &error))
                fail(error);
        }
        // Every chart selection looks a code up in this list: keep that a probe, not a
        // scan. The index is built on the staging table, in a hold of the lock of its
        // own; its name alternates, as the live table's index still holds the other.
        if (df.has_column(QStringLiteral("代码"))) {
            const auto lock = lock_opened();
            SQLite::Database &db = connection();
            const auto restore = relaxed_sync(db);
            QString index = table_name + QStringLiteral("_代码_a");
            {
                SQLite::Statement taken(db, "SELECT 1 FROM sqlite_master WHERE type='index' AND name=?");
                taken.bind(1, utf8(index));
                if (taken.executeStep())
                    index = table_name + QStringLiteral("_代码_b");
            }
            db.exec(utf8(QStringLiteral("CREATE INDEX ") + quote_identifier(index) + QStringLiteral(" ON ") + staging
                         + QStringLiteral(" (\"代码\")")));
        }

        {
            const auto lock = lock_opened();
            SQLite::Database &db = connection();
            const auto restore = relaxed_sync(db);
            SQLite::Transaction swap(db, SQLite::TransactionBehavior::IMMEDIATE);
            db.exec(utf8(QStringLiteral("DROP TABLE IF EXISTS ") + target));
            db.exec(utf8(QStringLiteral("ALTER TABLE ") + staging + QStringLiteral(" RENAME TO ") + target));
            swap.commit();
            staged = false;
        }
        return true;
    } catch (const std::exception &e) {
        error = error_text(e);
    }
    write_failure_line(Failure::DfToSql, QString(), QString(), error);
    if (staged) {
        try {
            const auto lock = lock_opened();
            connection().exec(utf8(QStringLiteral("DROP TABLE IF EXISTS ") + staging));
        } catch (const std::exception &) {
            // the store is gone; the next replacement drops the staging table first
        }
    }
    return false;
}

std::optional<DataFrame> DataConverter::sql_to_df(const QString &table_name)
{
    try {
        const auto lock = lock_opened();
        SQLite::Statement statement(connection(),
                                    utf8(QStringLiteral("SELECT * FROM ") + quote_identifier(table_name)));
        DataFrame frame(column_names(statement));
        while (statement.executeStep())
            frame.append_row(current_row(statement));
        return frame;
    } catch (const std::exception &e) {
        logger::error(QStringLiteral("将SQL语句转换为DataFrame失败，错误信息：") + error_text(e));
        return std::nullopt;
    }
}

std::optional<bool> DataConverter::check_tables_existence(QString *error)
{
    static const char *const statements[] = {
        "SELECT name FROM sqlite_master WHERE type='table' AND name='future_codes';",
        "SELECT name FROM sqlite_master WHERE type='table' AND name='stock_codes';",
        "SELECT name FROM sqlite_master WHERE type='table' AND name='index_codes';",
        "SELECT name FROM sqlite_master WHERE type='table' AND name='foreign_codes';",
    };
    try {
        const auto lock = lock_opened();
        SQLite::Database &db = connection();
        bool all = true;
        for (const char *sql : statements) {
            SQLite::Statement statement(db, sql);
            all = statement.executeStep() && all;
        }
        return all;
    } catch (const std::exception &e) {
        if (error)
            *error = error_text(e);
        return std::nullopt;
    }
}

void DataConverter::log_failure(Failure kind, const QString &query_sql, const QVariantList &params,
                                bool log_params, const QString &error)
{
    write_failure_line(kind, query_sql, log_params ? printed_params(params) : QString(), error);
}

void DataConverter::set_before_batch_hook(std::function<bool(int)> hook)
{
    m_before_batch = std::move(hook);
}
