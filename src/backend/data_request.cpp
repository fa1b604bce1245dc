/*
 * Runs one named backend call on a thread of its own and leaves the answer in m_result. run()
 * finds the name in operations(), binds the arguments to the declared parameters and calls the
 * matching method through a member pointer. The methods send through m_server and test the reply
 * with the helpers below; a wrong shape throws OperationError, which the method or run() turns
 * into an empty result or an error text. The login calls build on each other through the shared
 * user record: init() stores the credentials, login() the token, user_info() the record that
 * own_phone() reads.
 */
#include "backend/data_request.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "backend/backend_log.h"
#include "backend/case_record.h"
#include "core/data_frame.h"
#include "core/logger.h"
#include "settings/json_writer.h"
#include "store/db_main.h"
#include "store/user_info.h"

namespace {

// Serves both as this code's own success result and as the "msg" that update_pwd() and
// update_avatar() expect from the server, so changing the text breaks that match.
const QString kOk = QStringLiteral("操作成功");
const QString kNetworkFailed = QStringLiteral("网络连接失败");
// login() compares the server's "msg" with this text and answers with the longer one below;
// heartbeat() returns it as it is.
const QString kDuplicate = QStringLiteral("用户重复登陆");
const QString kDuplicateWait = QStringLiteral("用户重复登陆，如果上次异常退出请等待2分钟");
const QString kUserWriteFailed = QStringLiteral("写入用户数据失败，请检查写入权限再重试");
// The body of posts that have nothing to say, heartbeat and logout.
const QByteArray kEmptyObject = QByteArrayLiteral("{}");

// A reply or an argument of a shape the operation cannot use. It ends the operation,
// which then gives nothing; it never leaves this file.
struct OperationError
{
    QString message;
};

// Because it is marked as not returning, callers can use a value right after their check, and
// own_phone() can end with a call to it instead of a return.
[[noreturn]] void fail(const QString &message)
{
    throw OperationError{message};
}

// "what" names the part of the reply under test and goes only into the error message.
QJsonObject as_object(const QJsonValue &value, const QString &what)
{
    if (!value.isObject())
        fail(what + QStringLiteral(" is not a JSON object"));
    return value.toObject();
}

// Only a missing key fails. A key that is present with JSON null is returned as null, which
// user_info() relies on for optional fields.
QJsonValue member(const QJsonObject &object, const QString &key, const QString &what)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        fail(what + QStringLiteral(" has no \"") + key + QLatin1Char('"'));
    return it.value();
}

// The code must be a JSON number: 200 matches, the text "200" does not, and neither does a missing
// code.
bool has_code(const QJsonObject &reply, double code)
{
    const QJsonValue value = reply.value(QLatin1String("code"));
    return value.isDouble() && value.toDouble() == code;
}

bool success(const QJsonObject &reply)
{
    return has_code(reply, 200);
}

// "msg" as text; a missing or non-text "msg" is empty.
QString msg_of(const QJsonObject &reply)
{
    return reply.value(QLatin1String("msg")).toString();
}

// A number that is 0 when absent; anything else but a number is an error.
double number_or_zero(const QJsonObject &reply, const QString &key)
{
    const QJsonValue value = reply.value(key);
    // Only an absent key is undefined. JSON null is a value, so it goes on to the check below and
    // fails.
    if (value.isUndefined())
        return 0;
    if (!value.isDouble())
        fail(QLatin1Char('"') + key + QStringLiteral("\" is not a number"));
    return value.toDouble();
}

// A QJsonDocument holds only an object or an array, so any other value is wrapped in a one-element
// array: 5 is shown as [5].
QString compact(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

// A user-record value for the store: JSON null is no value.
QVariant cell(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return {};
    return value.toVariant();
}

// run() leaves an argument that was not given as an invalid QVariant, and here that becomes an
// empty text.
QString text_of(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    return value.toString();
}

void print_line(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    // Without the flush the line could sit in the buffer when standard output is a pipe or a file.
    std::fflush(stdout);
}

// Where the records of a reply sit: the reply itself (code lists, search) or its "rows"
// (case and course lists).
enum class RecordsAt { TopLevel, Rows };

QString decode_key(const QByteArray &raw, bool escaped)
{
    if (!escaped)
        return QString::fromUtf8(raw);
    return QJsonDocument::fromJson("[\"" + raw + "\"]").array().at(0).toString();
}

// The member names of the records in the order the server wrote them, each at its first
// appearance. QJsonObject sorts its keys, and the callers rely on the server's column
// order, so the names are read from the reply's text in one pass.
QStringList record_columns(const QByteArray &text, RecordsAt at)
{
    // One entry for each bracket that is open at the current position, the innermost last.
    struct Frame
    {
        bool object = false;
        bool records = false;   // the array that holds the records
        bool record = false;    // an object inside it
        // Tells a key from a text value. It is set by the opening brace and by each comma in the
        // object, and cleared once the key has been read.
        bool expect_key = false;
        bool rows_key = false;  // top-level object: the value ahead belongs to "rows"
    };
    std::vector<Frame> stack;
    QStringList columns;
    // Holds the undecoded bytes, so a key repeated in thousands of records is decoded only once.
    QSet<QByteArray> seen;
    const char *p = text.constData();
    const qsizetype n = text.size();
    // For {"total":2,"rows":[{"id":7,"dept":{"x":1}},{"id":8,"name":"a"}]} read with Rows, the
    // columns are id, dept and name. "total" lies outside the records, "x" belongs to a nested
    // object, and the second "id" has been seen.
    for (qsizetype i = 0; i < n; ++i) {
        switch (p[i]) {
        // A string is consumed whole, so brackets and commas inside it never reach the other
        // cases.
        case '"': {
            const qsizetype start = ++i;
            bool escaped = false;
            while (i < n && p[i] != '"') {
                // The character after a backslash is stepped over too; otherwise \" would end the
                // string early.
                if (p[i] == '\\') {
                    escaped = true;
                    ++i;
                }
                ++i;
            }
            // A text value or an array element is no key. The index rests on the closing quote,
            // and the loop moves on from there.
            if (stack.empty() || !stack.back().object || !stack.back().expect_key)
                break;
            Frame &frame = stack.back();
            frame.expect_key = false;
            // In text cut off right after a backslash the index can pass the end, so it is limited
            // to n before the length is taken.
            const QByteArray raw(p + start, std::min(i, n) - start);
            if (frame.record && !seen.contains(raw)) {
                seen.insert(raw);
                columns.append(decode_key(raw, escaped));
            }
            // Only a key of the outermost object counts, so a "rows" field inside a record starts
            // nothing. Every other key at that level clears the flag.
            if (stack.size() == 1)
                frame.rows_key = raw == "rows";
            break;
        }
        case '{': {
            // Only objects directly inside the records array are records; an object nested in a
            // record is not, so its keys stay out of the columns.
            const bool record = !stack.empty() && stack.back().records;
            stack.push_back({true, false, record, true, false});
            break;
        }
        case '[': {
            // With TopLevel the records array must be the outermost bracket. With Rows it must be
            // the direct value of "rows" in the outermost object.
            const bool records = at == RecordsAt::TopLevel
                ? stack.empty()
                : stack.size() == 1 && stack.back().object && stack.back().rows_key;
            stack.push_back({false, records, false, false, false});
            break;
        }
        case '}':
        case ']':
            // A closing bracket too many must not pop an empty vector, which is undefined
            // behaviour.
            if (!stack.empty())
                stack.pop_back();
            break;
        case ',':
            // A comma between array elements changes nothing; only in an object does it announce
            // another key.
            if (!stack.empty() && stack.back().object) {
                stack.back().expect_key = true;
                stack.back().rows_key = false;
            }
            break;
        default:
            break;
        }
    }
    return columns;
}

// A table of the records, columns in the server's order; every element must be an object.
DataFrame records_frame(const QJsonArray &records, const QByteArray &text, RecordsAt at, const QString &what)
{
    // Checked before the table is built, so the error can name the offending element, counted from
    // 0.
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (!records.at(i).isObject())
            fail(what + QStringLiteral(": record %1 is not an object").arg(i));
    }
    // The text must be the very reply the records were parsed from, since the columns come from it
    // alone.
    const QStringList columns = record_columns(text, at);
    return DataFrame::from_records(records, columns);
}

// A file name taken from a server's address is used only when it is one plain name: not
// empty, not "." or "..", no separator, no control character and none of the characters
// Windows refuses in a name.
bool safe_file_name(const QString &name)
{
    // The length is counted in UTF-16 units, as QString holds them.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.size() > 255)
        return false;
    for (const QChar c : name) {
        // Format characters are invisible ones such as direction marks, which can make a name read
        // differently from what it is.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
        if (QStringView(u"/\\<>:\"|?*").contains(c))
            return false;
    }
    return true;
}

// A name for a log line: control characters shown as "?".
QString printable(QString name)
{
    // The parameter is a copy, so the caller's name is not changed.
    for (QChar &c : name) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    }
    return name;
}

} // namespace

// One row of the operations table: the parameters in positional order and the method that takes
// them.
struct DataRequest::Operation
{
    QList<Param> params;
    // Counts from the front of params, so required parameters have to be declared before optional
    // ones.
    int required = 0;
    QVariant (DataRequest::*run)(const QVariantList &) = nullptr;
    Phone phone = Phone::Left;
};

// Every operation with its arguments: name, how the diagnostic line shows it, how many are
// required; and whether its list call adds the user's phone.
const QHash<QString, DataRequest::Operation> &DataRequest::operations()
{
    using S = Shown;
    // Shared by the operations that take no arguments.
    static const QList<Param> kNone;
    // The list methods read these by position: 0 is the method, 1 the code and 2 the market. A
    // change of order here has to be made there too.
    static const QList<Param> kFilters{
        {QStringLiteral("method")}, {QStringLiteral("code")}, {QStringLiteral("market")}};
    // Built once, on first use, which C++ makes thread-safe, and only read afterwards, so requests
    // on several threads can share it. An operation without a row here is unknown to run() and
    // has_operation().
    static const QHash<QString, Operation> table{
        {QStringLiteral("init"),
         {{{QStringLiteral("username")}, {QStringLiteral("password"), S::Hidden}}, 2, &DataRequest::init}},
        {QStringLiteral("login"), {kNone, 0, &DataRequest::login}},
        {QStringLiteral("user_info"), {kNone, 0, &DataRequest::user_info}},
        {QStringLiteral("heartbeat"), {kNone, 0, &DataRequest::heartbeat}},
        {QStringLiteral("logout"), {kNone, 0, &DataRequest::logout}},
        {QStringLiteral("update_pwd"),
         {{{QStringLiteral("oldPassword"), S::Hidden}, {QStringLiteral("newPassword"), S::Hidden}},
          2,
          &DataRequest::update_pwd}},
        {QStringLiteral("update_avatar"), {{{QStringLiteral("image_path")}}, 1, &DataRequest::update_avatar}},
        {QStringLiteral("version_info"), {kNone, 0, &DataRequest::version_info}},
        {QStringLiteral("update_tech"), {{{QStringLiteral("symbol")}}, 0, &DataRequest::update_tech}},
        {QStringLiteral("update_study"), {{{QStringLiteral("symbol")}}, 0, &DataRequest::update_study}},
        {QStringLiteral("upload_image"), {{{QStringLiteral("image_path")}}, 1, &DataRequest::upload_image}},
        {QStringLiteral("download_image"),
         {{{QStringLiteral("url"), S::WithoutQuery}}, 0, &DataRequest::download_image}},
        {QStringLiteral("list_tech"), {{{QStringLiteral("method")}}, 0, &DataRequest::list_tech}},
        {QStringLiteral("list_tech_me"), {kFilters, 0, &DataRequest::list_tech_me, Phone::Added}},
        {QStringLiteral("list_tech_search"), {kFilters, 0, &DataRequest::list_tech_search}},
        {QStringLiteral("list_study"), {{{QStringLiteral("method")}}, 0, &DataRequest::list_study}},
        {QStringLiteral("list_study_me"), {kFilters, 0, &DataRequest::list_study_me, Phone::Added}},
        {QStringLiteral("list_video"), {{{QStringLiteral("category")}}, 0, &DataRequest::list_video}},
        {QStringLiteral("fetch_all_codes"), {kNone, 0, &DataRequest::fetch_all_codes}},
        {QStringLiteral("get_search_data"), {{{QStringLiteral("search_value")}}, 1, &DataRequest::get_search_data}},
    };
    return table;
}

// Hidden arguments are left out, not masked: init with "ann" and a password gives init ["ann"] {}.
// For download_image an address pic/a.png?t=1 is shown as ["pic/a.png"].
QString DataRequest::diagnostic_line(const QString &name, const QVariantList &args, const QVariantMap &kwargs)
{
    const auto found = operations().constFind(name);
    const Operation *op = found == operations().constEnd() ? nullptr : &*found;
    // A position outside the declared parameters, including the -1 from index_of, counts as Plain,
    // so the callers need no range check.
    const auto shown_as = [op](qsizetype at) {
        return op != nullptr && at >= 0 && at < op->params.size() ? op->params.at(at).shown : Shown::Plain;
    };
    const auto index_of = [op](const QString &key) -> qsizetype {
        if (op == nullptr)
            return -1;
        for (qsizetype i = 0; i < op->params.size(); ++i)
            if (op->params.at(i).name == key)
                return i;
        return -1;
    };
    // When every parameter is hidden, as for update_pwd, the line is the bare name. The test for
    // an empty list is needed because all_of is true for no elements, and login would then lose
    // its empty brackets.
    if (op != nullptr && !op->params.isEmpty()
        && std::all_of(op->params.cbegin(), op->params.cend(), [](const Param &p) { return p.shown == Shown::Hidden; }))
        return name;
    const auto shown_value = [](Shown shown, const QVariant &value) {
        return shown == Shown::WithoutQuery ? QVariant(value.toString().section(QLatin1Char('?'), 0, 0)) : value;
    };
    QVariantList shown_args;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (shown_as(i) != Shown::Hidden)
            shown_args << shown_value(shown_as(i), args.at(i));
    }
    QVariantMap shown_kwargs;
    // A QVariantMap iterates in key order, so the same arguments give the same line however they
    // were passed.
    for (auto it = kwargs.constBegin(); it != kwargs.constEnd(); ++it) {
        const Shown shown = shown_as(index_of(it.key()));
        if (shown != Shown::Hidden)
            shown_kwargs.insert(it.key(), shown_value(shown, it.value()));
    }
    return name + QLatin1Char(' ')
        + QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(shown_args)).toJson(QJsonDocument::Compact))
        + QLatin1Char(' ')
        + QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(shown_kwargs)).toJson(QJsonDocument::Compact));
}

bool DataRequest::has_operation(const QString &name)
{
    return operations().contains(name);
}

// Only copies its inputs; the operation begins when the thread is started. m_server is given the
// same user record that the methods below write to.
DataRequest::DataRequest(const QString &method_name, const QVariantList &args, const QVariantMap &kwargs,
                         const BackendSettings &settings, const RequestServices &services,
                         const QString &images_path, QObject *parent)
    : QThread(parent)
    , m_server(settings, services.user)
    , m_method_name(method_name)
    , m_args(args)
    , m_kwargs(kwargs)
    , m_images_path(images_path)
    , m_services(services)
{
    // Qt gives the object name to the thread it starts, so a debugger shows which operation it
    // runs.
    setObjectName(QStringLiteral("request ") + method_name);
}

DataRequest::~DataRequest()
{
    // The caller joins before dropping the request; this only guards a misuse.
    cancel();
    // Destroying a QThread that is still running aborts the program, so the destructor blocks
    // until run() has returned.
    wait();
}

// Returns the program's shared record, not a copy: what init() or login() sets here is seen by
// later requests. The record must outlive this object.
UserInfo &DataRequest::user() const
{
    return m_services.user;
}

DBMain &DataRequest::store() const
{
    return m_services.store;
}

// Runs on the new thread. Failures are caught here because an exception that leaves a thread's
// run() ends the program; the caller then finds an empty m_result.
void DataRequest::run()
{
    try {
        const auto found = operations().constFind(m_method_name);
        if (found == operations().constEnd())
            fail(QStringLiteral("no operation is named \"") + m_method_name + QLatin1Char('"'));
        const Operation &op = *found;
        // Kept for list(), which reads the phone setting of the running operation. It points into
        // the static table, so it stays valid.
        m_operation = &op;

        // Positional arguments first, then named ones, as a call in the caller's terms.
        if (m_args.size() > op.params.size())
            fail(QStringLiteral("takes %1 arguments, %2 given").arg(op.params.size()).arg(m_args.size()));
        // There is a slot for each declared parameter, so a method can read a.at(i) without
        // checking the size; slots that were not given hold an invalid QVariant.
        QVariantList bound(op.params.size());
        // Tracked apart from the values, because a caller may pass an invalid QVariant on purpose
        // and that still counts as given.
        QList<bool> given(op.params.size(), false);
        for (qsizetype i = 0; i < m_args.size(); ++i) {
            bound[i] = m_args.at(i);
            given[i] = true;
        }
        for (auto it = m_kwargs.constBegin(); it != m_kwargs.constEnd(); ++it) {
            const auto param =
                std::find_if(op.params.cbegin(), op.params.cend(), [&](const Param &p) { return p.name == it.key(); });
            // Turns the iterator into a position in bound, with -1 for a name that no parameter
            // has.
            const qsizetype at = param == op.params.cend() ? -1 : param - op.params.cbegin();
            if (at < 0)
                fail(QStringLiteral("no argument is named \"") + it.key() + QLatin1Char('"'));
            // For example, list_tech with one positional argument and also a named "method" ends
            // here.
            if (given.at(at))
                fail(QStringLiteral("\"") + it.key() + QStringLiteral("\" is given twice"));
            bound[at] = it.value();
            given[at] = true;
        }
        // Tests whether an argument was passed, not what it holds; an empty user name gets
        // through.
        for (int i = 0; i < op.required; ++i) {
            if (!given.at(i))
                fail(QStringLiteral("\"") + op.params.at(i).name + QStringLiteral("\" is missing"));
        }
        m_result = (this->*op.run)(bound);
    } catch (const OperationError &e) {
        // Resets the result, so the caller finds an empty QVariant and the reason goes to the
        // error stream.
        m_result = QVariant();
        std::fprintf(stderr, "request %s failed: %s\n", qUtf8Printable(m_method_name), qUtf8Printable(e.message));
    } catch (const std::exception &e) {
        m_result = QVariant();
        std::fprintf(stderr, "request %s failed: %s\n", qUtf8Printable(m_method_name), e.what());
    }
}

// ---- login requests --------------------------------------------------------------------

QVariant DataRequest::init(const QVariantList &a)
{
    // Sends nothing. The two values wait in the shared record for login() and user_info(), and the
    // result is empty even when all went well.
    user().set_username(text_of(a.at(0)));
    user().set_password(text_of(a.at(1)));
    return {};
}

// Posts the credentials and returns the server's "msg" as the result, whatever its code. A reply
// whose "msg" is not a text gives an empty QVariant.
QVariant DataRequest::login(const QVariantList &)
{
    // The environment overrides the sent values only (a set but empty variable counts);
    // the record keeps what was typed.
    const QString username = qEnvironmentVariableIsSet("LOGIN_USERNAME") ? qEnvironmentVariable("LOGIN_USERNAME")
                                                                          : user().username();
    const QString password = qEnvironmentVariableIsSet("LOGIN_PASSWORD") ? qEnvironmentVariable("LOGIN_PASSWORD")
                                                                          : user().password();
    // The writer emits the keys in the order of the calls, which a QJsonObject would sort.
    fluent::JsonWriter body(fluent::JsonWriter::Style::Compact);
    body.begin_object()
        .key(QStringLiteral("username")).value(username)
        .key(QStringLiteral("password")).value(password)
        .key(QStringLiteral("code")).value(QString())
        .key(QStringLiteral("uuid")).value(QString())
        .end_object();
    const QJsonObject reply = as_object(m_server.fetch_login(QStringLiteral("login"), body.text()), QStringLiteral("the login reply"));

    // The printed copy loses its token, which keeps the token off standard output while the reply
    // itself still has it.
    QJsonObject shown = reply;
    shown.remove(QStringLiteral("token"));
    print_line(QStringLiteral("login ") + compact(shown));

    if (success(reply)) {
        // A success without a token would leave every later call unauthorised.
        const QJsonValue token = reply.value(QLatin1String("token"));
        if (!token.isString() || token.toString().isEmpty()) {
            logger::error(lcBackend, QStringLiteral("login: the reply carries no token"));
            return kNetworkFailed;
        }
        // Set before returning, so requests started afterwards find it; logout() sends nothing
        // while it is empty.
        user().set_token(token.toString());
    }
    const QJsonValue msg = reply.value(QLatin1String("msg"));
    // The same text with another code is passed on unchanged below.
    if (has_code(reply, 500) && msg.toString() == kDuplicate)
        return kDuplicateWait;
    return msg.isString() ? QVariant(msg.toString()) : QVariant();
}

// Fetches the signed-in user's record, keeps it in memory and writes it to the local store. It
// gives kOk only when both are done, and an empty result when the reply lacks a part.
QVariant DataRequest::user_info(const QVariantList &)
{
    const QString what = QStringLiteral("the user record");
    const QJsonObject reply = as_object(m_server.fetch_get(QStringLiteral("getInfo")), what);
    if (!success(reply))
        return kNetworkFailed;

    // Every part is checked before any of it is kept.
    const QJsonObject record = as_object(member(reply, QStringLiteral("user"), what), QStringLiteral("\"user\""));
    const QJsonValue roles = member(record, QStringLiteral("roles"), what);
    // A user may have several roles, but only the first is read, so the list needs at least one.
    if (!roles.isArray() || roles.toArray().isEmpty())
        fail(QStringLiteral("\"roles\" is not a list with a first role"));
    const QJsonValue role = member(as_object(roles.toArray().at(0), QStringLiteral("the first role")),
                                   QStringLiteral("roleName"), QStringLiteral("the first role"));
    // The order of the names below fixes the positions used in the row: 0 is nickName, 1 email, 4
    // avatar and 6 deptId.
    QList<QJsonValue> fields;
    for (const char *key : {"nickName", "email", "phonenumber", "agennumber", "avatar", "sex", "deptId"})
        fields.append(member(record, QString::fromLatin1(key), what));
    const QJsonObject dept = as_object(member(record, QStringLiteral("dept"), what), QStringLiteral("\"dept\""));
    const QJsonValue dept_name = member(dept, QStringLiteral("deptName"), QStringLiteral("\"dept\""));

    // From here on own_phone() can find the phone number for the "me" lists.
    user().set_current_user(record);
    // The cells carry no names, so their order alone tells the store which is which. The role name
    // sits between the first and second of the fetched fields.
    const QVariantList row{
        QVariant(),
        user().username(),
        user().password(), // the store keeps it only in protected form
        cell(fields.at(0)),
        cell(role),
        cell(fields.at(1)),
        cell(fields.at(2)),
        cell(fields.at(3)),
        cell(fields.at(4)),
        cell(fields.at(5)),
        cell(fields.at(6)),
        cell(dept_name),
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
    };
    // The store logs its own failure; the login must not go on as if the row were kept.
    if (!store().insert_user({row}))
        return kUserWriteFailed;
    return kOk;
}

QVariant DataRequest::heartbeat(const QVariantList &)
{
    const QJsonObject reply = as_object(m_server.fetch_post(QStringLiteral("heartbeat"), kEmptyObject),
                                        QStringLiteral("the heartbeat reply"));
    if (success(reply)) {
        const QJsonValue data = reply.value(QLatin1String("data"));
        // A beat that returns no data is normal and is read as an empty object, which has no
        // "duplicate". Data of any other kind that is not an object ends the call.
        const QJsonObject state = is_empty_json(data) ? QJsonObject() : as_object(data, QStringLiteral("\"data\""));
        // A duplicate login arrives with code 200, so the flag is tested even on success. Only
        // JSON true counts; a missing flag, 1 or "true" gives kOk.
        return state.value(QLatin1String("duplicate")) == QJsonValue(true) ? kDuplicate : kOk;
    }
    const QString msg = msg_of(reply);
    // The caller gets a text in any case: the server's reason, or the network message when it sent
    // none.
    return msg.isEmpty() ? kNetworkFailed : msg;
}

QVariant DataRequest::logout(const QVariantList &)
{
    // Without a token there is no session to end, so this succeeds without a request.
    if (user().token().isEmpty())
        return kOk;
    const QJsonValue value = m_server.fetch_post(QStringLiteral("logout"), kEmptyObject);
    // Tested by hand instead of with as_object(), so that a bad reply gives the caller a text and
    // not run()'s empty result.
    if (!value.isObject()) {
        logger::error(lcBackend, QStringLiteral("the logout reply is not a JSON object"));
        return kNetworkFailed;
    }
    const QJsonObject reply = value.toObject();
    if (success(reply))
        return kOk;
    const QString msg = msg_of(reply);
    return msg.isEmpty() ? kNetworkFailed : msg;
}

QVariant DataRequest::version_info(const QVariantList &)
{
    const QString what = QStringLiteral("the version list");
    const QJsonObject reply = as_object(m_server.fetch_get(QStringLiteral("system/update/list?isUser=1")), what);
    // A missing "total" counts as 0 and, like a refused request, leads to kNetworkFailed. The
    // version and that message are both plain texts, so a caller has to tell them apart by value.
    if (number_or_zero(reply, QStringLiteral("total")) >= 1) {
        const QJsonValue rows = member(reply, QStringLiteral("rows"), what);
        if (!rows.isArray() || rows.toArray().isEmpty())
            fail(QStringLiteral("\"rows\" is not a list with a first row"));
        const QJsonValue version = member(as_object(rows.toArray().at(0), QStringLiteral("the first row")),
                                          QStringLiteral("version"), QStringLiteral("the first row"));
        if (version.isString())
            return version.toString();
        // The server may write the version as a bare number; 3 is returned as the text "3".
        if (version.isDouble())
            return version.toVariant().toString();
        fail(QStringLiteral("\"version\" is not a text"));
    }
    return kNetworkFailed;
}

// ---- profile changes -------------------------------------------------------------------

QVariant DataRequest::update_pwd(const QVariantList &a)
{
    // The service takes both passwords in the query; the transport never logs a query.
    const QString path = QStringLiteral("system/user/profile/updatePwd?oldPassword=") + encode_query_value(text_of(a.at(0)))
        + QStringLiteral("&newPassword=") + encode_query_value(text_of(a.at(1)));
    // Each password was encoded on its own above, so a character such as & in one cannot split the
    // query.
    const QJsonObject reply = as_object(m_server.fetch_put(path), QStringLiteral("the password reply"));
    if (success(reply) && msg_of(reply) == kOk)
        return kOk;
    // Holds the server's reason, or an empty text when it gave none.
    return msg_of(reply);
}

QVariant DataRequest::update_avatar(const QVariantList &a)
{
    // There are three outcomes: the new image address, an empty QVariant when the server accepted
    // the image but sent no address, and an empty text when it did not accept it.
    const QJsonObject reply = as_object(
        m_server.fetch_avatar(QStringLiteral("system/user/profile/avatar"), text_of(a.at(0))),
        QStringLiteral("the avatar reply"));
    if (success(reply) && msg_of(reply) == kOk) {
        const QJsonValue url = reply.value(QLatin1String("imgUrl"));
        return url.isString() ? QVariant(url.toString()) : QVariant();
    }
    return QString();
}

// ---- cases, images and courses ---------------------------------------------------------

QVariant DataRequest::update_symbol(const QString &path, const QString &label, const QVariant &symbol)
{
    // Gives true when the server took the case, false when it refused, and an empty QVariant when
    // there was no usable record or reply. The error is caught here, not in run(), so that it
    // reaches the log under the caller's label.
    try {
        // A caller may hand over a JSON object, a map or a hash. All become a QJsonObject, and
        // case_json_text() then restores the key order.
        QJsonObject record;
        if (symbol.metaType() == QMetaType::fromType<QJsonObject>())
            record = symbol.value<QJsonObject>();
        else if (symbol.metaType() == QMetaType::fromType<QVariantMap>())
            record = QJsonObject::fromVariantMap(symbol.toMap());
        else if (symbol.metaType() == QMetaType::fromType<QVariantHash>())
            record = QJsonObject::fromVariantHash(symbol.toHash());
        else
            fail(QStringLiteral("no case record was given"));
        const QJsonObject reply = as_object(
            m_server.fetch_post(path, case_json_text(record)), QStringLiteral("the reply"));
        if (success(reply))
            return true;
        logger::error(lcBackend, QStringLiteral("上传错误：update_symbol:") + compact(reply));
        return false;
    } catch (const OperationError &e) {
        logger::error(lcBackend, label + e.message);
        return {};
    }
}

QVariant DataRequest::update_tech(const QVariantList &a)
{
    // The argument is not marked as required, so it may be an invalid QVariant; update_symbol()
    // then logs that no record was given.
    return update_symbol(QStringLiteral("system/teachernews"), QStringLiteral("update_tech:"), a.at(0));
}

QVariant DataRequest::update_study(const QVariantList &a)
{
    return update_symbol(QStringLiteral("system/studentnews"), QStringLiteral("update_study:"), a.at(0));
}

QVariant DataRequest::upload_image(const QVariantList &a)
{
    // Gives the file name the server reports, false when it refused the upload, and an empty
    // QVariant when the reply could not be used.
    try {
        const QJsonObject reply = as_object(m_server.fetch_upload(QStringLiteral("common/upload"), text_of(a.at(0))),
                                            QStringLiteral("the upload reply"));
        if (!success(reply))
            return false;
        const QJsonValue name = reply.value(QLatin1String("fileName"));
        return name.isString() ? QVariant(name.toString()) : QVariant();
    } catch (const OperationError &e) {
        logger::error(lcBackend, QStringLiteral("upload_image:") + e.message);
        return {};
    }
}

QVariant DataRequest::download_image(const QVariantList &a)
{
    // Gives the local path of the saved image, an empty text when the name was refused or the
    // fetch failed, and an empty QVariant when no address was passed.
    try {
        if (!a.at(0).isValid() || a.at(0).isNull())
            fail(QStringLiteral("no image address was given"));
        const QString url = a.at(0).toString();
        // The last component of the address's path; a query or fragment is no part of
        // the file name.
        const QString path_part = url.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
        // For /img/a.png?v=2 the path part is /img/a.png, the last separator is at 4 and the name
        // is a.png. With no separator cut is -1 and the whole text is the name.
        const qsizetype cut = std::max(path_part.lastIndexOf(QLatin1Char('/')), path_part.lastIndexOf(QLatin1Char('\\')));
        const QString name = path_part.mid(cut + 1);
        const QString target = QDir(m_images_path).filePath(name);
        // The name must be plain, the target must not be an existing symbolic link, which would
        // send the write elsewhere, and the target's folder must be the images folder itself.
        if (!safe_file_name(name) || QFileInfo(target).isSymLink()
            || QFileInfo(target).absolutePath() != QFileInfo(m_images_path).absoluteFilePath()) {
            logger::error(lcBackend,
                          QStringLiteral("download_image:refused the file name \"") + printable(name)
                              + QLatin1Char('"'));
            return QString();
        }
        // The fetch uses the whole address with its query; only the file name goes without it.
        return m_server.fetch_image(url, target) ? target : QString();
    } catch (const OperationError &e) {
        logger::error(lcBackend, QStringLiteral("download_image:") + e.message);
        return {};
    }
}

// Reads the record that user_info() stored, so a "me" list needs a finished user_info() first.
QString DataRequest::own_phone()
{
    const QJsonValue phone = user().current_user().value(QLatin1String("phonenumber"));
    if (phone.isString())
        return phone.toString();
    // A whole number becomes an integer in the variant, so a long phone number keeps all its
    // digits and is not written with an exponent.
    if (phone.isDouble())
        return phone.toVariant().toString();
    fail(QStringLiteral("the user record has no phone number"));
}

QVariant DataRequest::list(const QString &label, QString path, const QList<std::pair<QString, QVariant>> &filters)
{
    // The common body of the list_ methods. Their paths already hold a "?", and each filter key
    // brings its own "&" and "=", so parts are simply appended. An unusable reply is logged under
    // the label and gives an empty QVariant.
    try {
        if (m_operation != nullptr && m_operation->phone == Phone::Added)
            path += QStringLiteral("&phone=") + encode_query_value(own_phone());
        // Each value encoded on its own, so none can add or change a parameter.
        for (const auto &[key, value] : filters) {
            // An empty filter is left out altogether: no method and the market "stock" add only
            // &market=stock.
            const QString text = text_of(value);
            if (!text.isEmpty())
                path += key + encode_query_value(text);
        }
        // Receives the reply's raw text, from which records_frame() takes the column order.
        QByteArray text;
        const QJsonObject reply = as_object(m_server.fetch_get(path, &text), QStringLiteral("the list reply"));
        // A refused request, like a total of 0, gives an empty table; an empty QVariant is kept
        // for replies that could not be read.
        if (!success(reply) || number_or_zero(reply, QStringLiteral("total")) <= 0)
            return QVariant::fromValue(DataFrame());
        const QJsonValue rows = member(reply, QStringLiteral("rows"), QStringLiteral("the list reply"));
        if (!rows.isArray())
            fail(QStringLiteral("\"rows\" is not a list"));
        DataFrame frame = records_frame(rows.toArray(), text, RecordsAt::Rows, QStringLiteral("\"rows\""));
        if (!frame.sort_by(QStringLiteral("id"), false))
            fail(QStringLiteral("the rows have no \"id\""));
        return QVariant::fromValue(frame);
    } catch (const OperationError &e) {
        logger::error(lcBackend, label + e.message);
        return {};
    }
}

QVariant DataRequest::list_tech(const QVariantList &a)
{
    // Teacher cases, narrowed by the method only.
    return list(QStringLiteral("list_tech:"), QStringLiteral("system/teachernews/list?&pageSize=999"),
                {{QStringLiteral("&method="), a.at(0)}});
}

QVariant DataRequest::list_tech_search(const QVariantList &a)
{
    // The "code" argument goes out under the name "symbol". The log label is the same for all
    // three teacher lists.
    return list(QStringLiteral("list_tech:"), QStringLiteral("system/teachernews/list?&pageSize=999"),
                {{QStringLiteral("&method="), a.at(0)}, {QStringLiteral("&symbol="), a.at(1)},
                 {QStringLiteral("&market="), a.at(2)}});
}

QVariant DataRequest::list_tech_me(const QVariantList &a)
{
    // Sends the same path and filters as list_tech_search(). What limits it to the user's own
    // cases is the Phone::Added in its table row, which makes list() append the phone number.
    return list(QStringLiteral("list_tech:"), QStringLiteral("system/teachernews/list?&pageSize=999"),
                {{QStringLiteral("&method="), a.at(0)},
                 {QStringLiteral("&symbol="), a.at(1)},
                 {QStringLiteral("&market="), a.at(2)}});
}

QVariant DataRequest::list_study(const QVariantList &a)
{
    // The student counterpart of list_tech().
    return list(QStringLiteral("list_study:"), QStringLiteral("system/studentnews/list?&pageSize=999"),
                {{QStringLiteral("&method="), a.at(0)}});
}

QVariant DataRequest::list_study_me(const QVariantList &a)
{
    // As with list_tech_me(), the phone number comes from the table row and not from this call.
    return list(QStringLiteral("list_study:"), QStringLiteral("system/studentnews/list?&pageSize=999"),
                {{QStringLiteral("&method="), a.at(0)},
                 {QStringLiteral("&symbol="), a.at(1)},
                 {QStringLiteral("&market="), a.at(2)}});
}

QVariant DataRequest::list_video(const QVariantList &a)
{
    // Courses are filtered by category, the one argument this operation takes.
    return list(QStringLiteral("list_video:"), QStringLiteral("system/course/list?&pageSize=999"),
                {{QStringLiteral("&category="), a.at(0)}});
}

// ---- data server -----------------------------------------------------------------------

QVariant DataRequest::fetch_all_codes(const QVariantList &)
{
    // The markets are handled one after another, each into its own table, such as stock_codes. The
    // first failure ends the loop with a text naming the market; what was written for earlier
    // markets is not undone here.
    for (const QString &market : {QStringLiteral("stock"), QStringLiteral("future"), QStringLiteral("foreign"),
                                 QStringLiteral("index")}) {
        QByteArray text;
        const std::optional<QJsonValue> reply = m_server.fetch_list(QStringLiteral("market_codes?market=") + market, &text);
        if (!reply)
            return market + QStringLiteral(" 码表下载失败，请检查数据服务器连接");
        if (!reply->isArray())
            return market + QStringLiteral(" 码表返回格式异常");
        // Shared by three failures below: keeping the old table, a record that is not an object,
        // and writing the new table.
        const QString write_failed = market + QStringLiteral(" 码表写入失败，请检查写入权限或数据格式");
        // A market that lists nothing today (a holiday, a server between lists) keeps the
        // list it had: an empty table would empty its boards and searches.
        if (reply->toArray().isEmpty()) {
            qCWarning(lcBackend).noquote() << market + QStringLiteral(" 码表为空，保留本地码表");
            // Even keeping the old list can fail, and that is reported like a failed write. On
            // success the loop goes on with the next market.
            if (!store().keep_code_table(market))
                return write_failed;
            continue;
        }
        DataFrame frame;
        // Caught here so that a malformed record gives the caller a text naming the market; run()
        // would leave an empty result.
        try {
            frame = records_frame(reply->toArray(), text, RecordsAt::TopLevel, market + QStringLiteral(" code list"));
        } catch (const OperationError &e) {
            logger::error(lcBackend, e.message);
            return write_failed;
        }
        // The store quotes the server's column names and logs its own failure.
        if (!store().df_to_sql(frame, market + QStringLiteral("_codes")))
            return write_failed;
    }
    // Reached only when every market was written or kept.
    return kOk;
}

QVariant DataRequest::get_search_data(const QVariantList &a)
{
    QByteArray text;
    const std::optional<QJsonValue> reply =
        m_server.fetch_data(QStringLiteral("search?keyword=") + encode_query_value(text_of(a.at(0))), &text);
    // No reply gives an empty QVariant, while a reply without matches gives an empty table below,
    // so a caller can tell a failed search from one that found nothing.
    if (!reply)
        return {};
    if (is_empty_json(*reply))
        return QVariant::fromValue(DataFrame());
    // Nothing in this method catches the error, so run() reports it on the error stream and clears
    // the result.
    if (!reply->isArray())
        fail(QStringLiteral("the search reply is not a list"));
    // The reply is itself the array of records, so the columns are read from the outermost
    // bracket.
    return QVariant::fromValue(records_frame(reply->toArray(), text, RecordsAt::TopLevel, QStringLiteral("the search reply")));
}
