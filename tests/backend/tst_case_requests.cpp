// Profile changes, cases, images and course lists through the request service against the
// admin-service peer: what reaches the service, and each result kind.

#include <QDir>
#include <QDirIterator>
#include <QTest>

#include "backend/case_record.h"
#include "backend_fixture.h"
#include "core/data_frame.h"

using namespace backendtest;
using testsupport::AdminPeer;
using testsupport::PeerReply;
using testsupport::PeerRequest;

namespace {

const QString kOk = QStringLiteral("操作成功");

// WriteOnly replaces what an existing file held. The folder must exist already, since QFile does
// not create it. Returning `path` lets a caller create a file and name it in one expression.
QString write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// A file that cannot be opened gives the marker text, not empty bytes, so a failed comparison
// shows that the file was missing and not just empty.
QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// The tests share one shape: set the peer's reply for a route, call the operation by name through
// the request service, then compare the returned QVariant, the request the peer recorded and the
// error lines. An empty string, false and an invalid QVariant are different results here, so the
// tables spell out which one is expected.
class TestCaseRequests : public QObject
{
    Q_OBJECT

private:
    // QTest runs init() and cleanup() around each data row, so a row starts with no replies,
    // recorded requests or log lines from the row before. The counts checked below depend on that.
    std::unique_ptr<Backend> b;

private slots:
    void init()
    {
        b = std::make_unique<Backend>();
        // The tests that look at the Authorization header expect exactly this text, with no scheme
        // word in front of it.
        b->user.set_token(QStringLiteral("tok"));
        // The "own" lists take their phone parameter from this record, so the number here and the
        // one in the expected queries of lists_data() must stay the same.
        b->user.set_current_user(AdminPeer::sample_user(QStringLiteral("13912345678")));
    }
    void cleanup() { b.reset(); }

    // Passwords travel in the query, each value encoded on its own.
    void update_pwd_data()
    {
        QTest::addColumn<PeerReply>("reply");
        QTest::addColumn<QVariant>("result");
        // The text in msg comes back as it stands, whatever the code: the refused row has code 500
        // and still expects the service's own sentence.
        QTest::newRow("success") << json_reply("{'code': 200, 'msg': '操作成功'}") << QVariant(kOk);
        QTest::newRow("other text") << json_reply("{'code': 200, 'msg': '修改成功'}") << QVariant(QStringLiteral("修改成功"));
        QTest::newRow("refused") << json_reply("{'code': 500, 'msg': '修改密码失败，旧密码错误'}")
                                 << QVariant(QStringLiteral("修改密码失败，旧密码错误"));
        // Without a msg the result is an empty string, the same as for a dropped connection, so a
        // caller cannot tell these two apart by the result.
        QTest::newRow("no msg") << json_reply("{'code': 500}") << QVariant(QString());
        QTest::newRow("dropped") << PeerReply::drop() << QVariant(QString());
    }
    void update_pwd()
    {
        QFETCH(PeerReply, reply);
        QFETCH(QVariant, result);
        // The characters are chosen to break a query that is not encoded: & would start a new
        // parameter, # would end the query, % would open an escape, and + may be read as a space.
        // The Chinese letters add multi-byte UTF-8.
        const QString old_password = QStringLiteral("a&b#c+d%e f中文");
        const QString new_password = QStringLiteral("新=密码?&x=1");
        b->admin.set_reply(QStringLiteral("system/user/profile/updatePwd"), reply);

        // Has to exist before the request is made, or output printed during the call would not be
        // in it.
        StdoutCapture out;
        QCOMPARE(b->request(QStringLiteral("update_pwd"), {old_password, new_password}), result);
        const PeerRequest sent = *b->admin.last_request(QStringLiteral("system/user/profile/updatePwd"));
        QCOMPARE(sent.method, QByteArray("PUT"));
        QCOMPARE(sent.query_value(QStringLiteral("oldPassword")), old_password);
        QCOMPARE(sent.query_value(QStringLiteral("newPassword")), new_password);
        QVERIFY(sent.body.isEmpty());
        // Neither password reaches the output or the log.
        const QString seen = out.text() + b->log.lines().join(QLatin1Char('\n'));
        // Looks for the encoded form as well as the plain one: a printed request address would
        // hold "a%26b", which a search for "a&b" alone would miss.
        QVERIFY2(!seen.contains(QLatin1String("a&b")) && !seen.contains(QLatin1String("%26")) && !seen.contains(QLatin1String("密码?")),
                 qPrintable(seen));
    }

    void update_avatar_data()
    {
        QTest::addColumn<PeerReply>("reply");
        // Whether the image exists on disk before the call. The path is passed to the operation in
        // either case.
        QTest::addColumn<bool>("file");
        QTest::addColumn<QVariant>("result");
        QTest::newRow("success") << json_reply("{'code': 200, 'msg': '操作成功', 'imgUrl': '/profile/avatar/b.png'}") << true
                                 << QVariant(QStringLiteral("/profile/avatar/b.png"));
        // An accepted upload that names no image gives an invalid QVariant, while the failures
        // below give an empty string.
        QTest::newRow("success without imgUrl") << json_reply("{'code': 200, 'msg': '操作成功'}") << true << QVariant();
        // Code 200 and an imgUrl are not enough: with a msg other than the expected success text
        // the upload counts as failed.
        QTest::newRow("other text") << json_reply("{'code': 200, 'msg': '上传成功', 'imgUrl': 'x'}") << true << QVariant(QString());
        QTest::newRow("dropped") << PeerReply::drop() << true << QVariant(QString());
        // The reply would be a success, so the empty result can come only from the missing file.
        QTest::newRow("no file") << json_reply("{'code': 200, 'msg': '操作成功', 'imgUrl': 'x'}") << false << QVariant(QString());
    }
    void update_avatar()
    {
        QFETCH(PeerReply, reply);
        QFETCH(bool, file);
        QFETCH(QVariant, result);
        const QString path = b->env.root() + QStringLiteral("/me.png");
        if (file)
            write_file(path, AdminPeer::sample_png());
        b->admin.set_reply(QStringLiteral("system/user/profile/avatar"), reply);

        QCOMPARE(b->request(QStringLiteral("update_avatar"), {path}), result);
        const auto sent = b->admin.last_request(QStringLiteral("system/user/profile/avatar"));
        // A request reaches the peer exactly when the file exists; a missing file ends the
        // operation before anything is sent.
        QCOMPARE(bool(sent), file);
        if (file) {
            QCOMPARE(sent->parts.size(), 1);
            QCOMPARE(sent->parts.first().name, QStringLiteral("avatarfile"));
            QCOMPARE(sent->parts.first().filename, QStringLiteral("me.png"));
            QCOMPARE(sent->parts.first().data, AdminPeer::sample_png());
        }
    }

    void update_case_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("route");
        QTest::addColumn<PeerReply>("reply");
        // `given` tells whether the record is passed at all; `logged` is a piece of the error line
        // to expect, empty when the log must stay empty.
        QTest::addColumn<bool>("given");
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<QString>("logged");

        const QString tech = QStringLiteral("system/teachernews");
        const QString study = QStringLiteral("system/studentnews");
        QTest::newRow("tech accepted") << "update_tech" << tech << PeerReply::json(AdminPeer::ok()) << true << QVariant(true) << "";
        QTest::newRow("study accepted") << "update_study" << study << PeerReply::json(AdminPeer::ok()) << true << QVariant(true) << "";
        // A refusal gives false and logs the reply as compact JSON. The line says update_symbol
        // for both operations, so it does not tell which of them failed.
        QTest::newRow("study refused") << "update_study" << study << json_reply("{'code': 500, 'msg': '重复'}") << true
                                       << QVariant(false) << "上传错误：update_symbol:{\"code\":500,\"msg\":\"重复\"}";
        // A dropped connection is treated like a refusal whose reply is an empty object, hence the
        // "{}" at the end of the line.
        QTest::newRow("tech dropped") << "update_tech" << tech << PeerReply::drop() << true << QVariant(false)
                                      << "上传错误：update_symbol:{}";
        // A reply that is no JSON object is a different kind of failure: the result is invalid
        // instead of false, and the line carries the operation's own name. A missing record, in
        // the next row, ends the same way.
        QTest::newRow("tech, a list") << "update_tech" << tech << json_reply("[]") << true << QVariant() << "update_tech:";
        QTest::newRow("study, no record") << "update_study" << study << PeerReply::json(AdminPeer::ok()) << false << QVariant()
                                          << "update_study:";
    }
    void update_case()
    {
        QFETCH(QString, operation);
        QFETCH(QString, route);
        QFETCH(PeerReply, reply);
        QFETCH(bool, given);
        QFETCH(QVariant, result);
        QFETCH(QString, logged);
        const QJsonObject record = J("{'symbol': '600000', 'market': 'stock', 'method': '单K线测量法', 'imageUrl': '/profile/upload/a.png'}").toObject();
        b->admin.set_reply(route, reply);

        // The record travels as the keyword argument "symbol", holding a whole QJsonObject and not
        // just the symbol's code. An empty map stands for a caller that forgot it.
        const QVariantMap kwargs = given ? QVariantMap{{QStringLiteral("symbol"), QVariant::fromValue(record)}} : QVariantMap();
        QCOMPARE(b->request(operation, {}, kwargs), result);
        // QJsonObject equality ignores the order of keys, so this checks content only; the order
        // is the subject of case_posted_in_record_order().
        if (given)
            QCOMPARE(b->admin.last_request(route)->json(), QJsonValue(record));
        if (logged.isEmpty())
            QVERIFY(b->log.lines().isEmpty());
        else
            QCOMPARE(b->errors_with(logged).size(), 1);
    }

    // Works on the raw bytes of the body, because QJsonObject keeps its keys sorted: once parsed,
    // the order in which they were sent is gone.
    void case_posted_in_record_order()
    {
        CaseRecord record;
        record.symbol = QStringLiteral("IF2406");
        record.prion = QStringLiteral("D1");
        record.pointAValue = 3650.2;
        record.pointBValue = 11;
        QJsonObject json = record.to_json();
        json.insert(QStringLiteral("extra"), 1); // kept, after the record's own keys
        b->request(QStringLiteral("update_study"), {}, {{QStringLiteral("symbol"), QVariant::fromValue(json)}});
        const QByteArray body = b->admin.last_request(QStringLiteral("system/studentnews"))->body;
        QStringList order;
        for (const QString &key : CaseRecord::keys())
            order.append(key);
        order.append(QStringLiteral("extra"));
        // Each key must start after the one before it. With "id" at 1 and "symbol" at 13, 13 > 1
        // passes. A missing key gives -1, which is greater than no earlier position, not even this
        // starting value, so it fails too. Quotes and colon are part of the search, so a key does
        // not match inside a longer one.
        qsizetype at = -1;
        for (const QString &key : order) {
            const qsizetype next = body.indexOf('"' + key.toUtf8() + "\":");
            QVERIFY2(next > at, qPrintable(key));
            at = next;
        }
        // The blanks after colons and commas are part of the format checked, so Qt's compact JSON
        // output would not pass. A field that was not set, here id, is sent as null and not left
        // out.
        QVERIFY(body.startsWith("{\"id\": null, \"symbol\": \"IF2406\", \"prion\": \"D1\", "));
        // The comma right after the number shows that the price is written in its short form, with
        // no trailing digits from its binary value.
        QVERIFY(body.contains("\"pointAValue\": 3650.2, "));
        // Parsed again, the body must equal the object passed in, so the hand-ordered text loses
        // and changes nothing.
        QCOMPARE(QJsonDocument::fromJson(body).object(), json);
    }

    void price_rounding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("digits"); // -1: no digits
        QTest::addColumn<double>("rounded");
        QTest::newRow("10.126 at 2") << 10.126 << 2 << 10.13;
        // 2.675 has no exact binary form and is stored as about 2.67499999999999982, so it is no
        // tie and goes down. Rounding that treated it as a half would give 2.68.
        QTest::newRow("2.675 at 2: the double lies below the half") << 2.675 << 2 << 2.67;
        // 0.125 is exact in binary, a true tie between 0.12 and 0.13, and the even last digit
        // wins. The next row goes up for the same reason: 0.38 is even, 0.37 is not.
        QTest::newRow("0.125 at 2: exact half to even") << 0.125 << 2 << 0.12;
        QTest::newRow("0.375 at 2: exact half to even") << 0.375 << 2 << 0.38;
        QTest::newRow("10.6, no digits") << 10.6 << -1 << 11.0;
        QTest::newRow("2.5, no digits") << 2.5 << -1 << 2.0;
        QTest::newRow("3.5, no digits") << 3.5 << -1 << 4.0;
        // Also stored just short of the half, at about -1.00499999999999989, so it rounds towards
        // zero to -1.00 and not to -1.01.
        QTest::newRow("-1.005 at 2") << -1.005 << 2 << -1.0;
        // 3650.25 is exact as well: the tie between 3650.2 and 3650.3 goes to the even digit 2.
        QTest::newRow("3650.25 at 1") << 3650.25 << 1 << 3650.2;
        QTest::newRow("0 places") << 12.5 << 0 << 12.0;
    }
    void price_rounding()
    {
        QFETCH(double, value);
        QFETCH(int, digits);
        QFETCH(double, rounded);
        // The table marks "no digits" with -1, which becomes an empty optional here, so that call
        // stays distinct from one asking for 0 places. QCOMPARE allows doubles a tiny relative
        // difference, far smaller than a wrongly rounded last digit in these rows.
        QCOMPARE(round_price(value, digits < 0 ? std::nullopt : std::optional<int>(digits)), rounded);
    }

    void upload_image_data()
    {
        QTest::addColumn<PeerReply>("reply");
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<bool>("logged");
        QTest::newRow("stored") << json_reply("{'code': 200, 'msg': '操作成功', 'fileName': '/profile/upload/2024/a.png'}")
                                << QVariant(QStringLiteral("/profile/upload/2024/a.png")) << false;
        // An invalid result alone does not mean an error line: here the upload was accepted
        // without a name and nothing is logged, while the list reply below gives the same result
        // and is logged.
        QTest::newRow("no fileName") << json_reply("{'code': 200, 'msg': '操作成功'}") << QVariant() << false;
        // Refused and dropped uploads both give false, with no error line under the operation's
        // name.
        QTest::newRow("refused") << json_reply("{'code': 500, 'msg': '文件过大'}") << QVariant(false) << false;
        QTest::newRow("dropped") << PeerReply::drop() << QVariant(false) << false;
        QTest::newRow("a list") << json_reply("[1]") << QVariant() << true;
    }
    void upload_image()
    {
        QFETCH(PeerReply, reply);
        QFETCH(QVariant, result);
        QFETCH(bool, logged);
        // Neither the suffix nor the bytes are those of a PNG, so the content type expected below
        // cannot have been taken from the file.
        const QString path = write_file(b->env.root() + QStringLiteral("/shot.jpg"), "jpeg bytes");
        b->admin.set_reply(QStringLiteral("common/upload"), reply);

        QCOMPARE(b->request(QStringLiteral("upload_image"), {path}), result);
        const PeerRequest sent = *b->admin.last_request(QStringLiteral("common/upload"));
        QCOMPARE(sent.parts.size(), 1);
        QCOMPARE(sent.parts.first().name, QStringLiteral("file"));
        QCOMPARE(sent.parts.first().filename, QStringLiteral("shot.jpg"));
        QCOMPARE(sent.parts.first().content_type, QByteArray("image/png")); // whatever the file's type
        QCOMPARE(sent.parts.first().data, QByteArray("jpeg bytes"));
        QCOMPARE(b->errors_with(QStringLiteral("upload_image:")).size(), logged ? 1 : 0);
    }

    // The file name comes from the server's address: only a plain name is written, and
    // only inside the images folder, through a save file.
    void download_image_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name"); // empty: refused without a request

        QTest::newRow("server path") << "/profile/upload/2024/a.png" << "a.png";
        QTest::newRow("with a query") << "/profile/b.png?v=2" << "b.png";
        // The name is what follows the last separator, with either kind of slash counting as one:
        // "..\..\c.png" gives "c.png". The steps upwards are dropped and do not cause a refusal.
        QTest::newRow("parent path") << "../x.png" << "x.png";
        QTest::newRow("backslashes") << "..\\..\\c.png" << "c.png";
        QTest::newRow("sub-folder") << "a/b.png" << "b.png";
        QTest::newRow("empty") << "" << "";
        // Nothing follows the last slash, so there is no name to save under. The dot rows below do
        // leave a last part, but one that means a folder.
        QTest::newRow("ends in a slash") << "/profile/" << "";
        QTest::newRow("dot dot") << ".." << "";
        QTest::newRow("ends in dot dot") << "/profile/.." << "";
        QTest::newRow("dot") << "/profile/." << "";
        QTest::newRow("control character") << QStringLiteral("/profile/a\x01.png") << "";
        QTest::newRow("line break") << QStringLiteral("/profile/a\n.png") << "";
        // The last part is "c:evil.png". It holds no slash, yet Windows would read its start as a
        // drive.
        QTest::newRow("drive colon") << "/profile/c:evil.png" << "";
    }
    void download_image()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        // Answers whatever path is asked for, so a refused row would have got its image too; its
        // empty result must come from the name.
        b->admin.set_fallback([](const PeerRequest &) { return PeerReply::bytes("PNG!", 200, "image/png"); });

        const QVariant result = b->request(QStringLiteral("download_image"), {url});
        if (name.isEmpty()) {
            QCOMPARE(result, QVariant(QString()));
            // The name is checked before the service is contacted, so a refusal costs no request.
            QCOMPARE(b->admin.request_count(), 0);
            QCOMPARE(b->errors_with(QStringLiteral("download_image:")).size(), 1);
        } else {
            const QString expected = QDir(b->images_dir()).filePath(name);
            QCOMPARE(result, QVariant(expected));
            QCOMPARE(read_file(expected), QByteArray("PNG!"));
            QCOMPARE(b->admin.last_request()->header("Authorization"), QByteArray("tok"));
        }
        // Nothing was written anywhere but the images folder.
        QDirIterator files(b->env.root(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // The configuration folders are left out because the environment keeps files of its
            // own there, such as the store's database. For the rest the folder must match exactly,
            // so even a sub-folder of images would fail: "a/b.png" has to land directly in images.
            if (!path.contains(QLatin1String("/config/")) && !path.contains(QLatin1String("/.config/")))
                QCOMPARE(QFileInfo(path).absolutePath(), b->images_dir());
        }
    }

    void download_image_failures()
    {
        // No download has run yet in this backend, and write_file() needs the folder to be there.
        QDir().mkpath(b->images_dir());
        const QString kept = write_file(b->images_dir() + QStringLiteral("/a.png"), "old");
        // The error reply has a body of its own. Were it saved without regard to the status, "no"
        // would replace the old image.
        b->admin.set_reply(QStringLiteral("profile/a.png"), PeerReply::bytes("no", 404));
        QCOMPARE(b->request(QStringLiteral("download_image"), {QStringLiteral("profile/a.png")}), QVariant(QString()));
        QCOMPARE(read_file(kept), QByteArray("old"));

        // Without an address the result is invalid, unlike the empty string of a failed download.
        // The count below covers both calls, so just one error line may come from the two
        // together.
        QCOMPARE(b->request(QStringLiteral("download_image")), QVariant());
        QCOMPARE(b->errors_with(QStringLiteral("download_image:")).size(), 1);
    }

    void lists_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("route");
        // Compared as raw text, so the order of the parameters, their encoding and the leading &
        // all count.
        QTest::addColumn<QString>("query");

        const QString method = QStringLiteral("单K线测量法");
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(method));
        const QString tech = QStringLiteral("system/teachernews/list");
        const QString study = QStringLiteral("system/studentnews/list");
        QTest::newRow("tech, no method") << "list_tech" << QVariantList() << tech << "&pageSize=999";
        QTest::newRow("tech, method") << "list_tech" << QVariantList{method} << tech << "&pageSize=999&method=" + encoded;
        // The arguments go by position: method, symbol, market. An invalid QVariant skips the
        // method and leaves no empty parameter behind.
        QTest::newRow("tech search") << "list_tech_search" << QVariantList{QVariant(), "600000", "stock"} << tech
                                     << "&pageSize=999&symbol=600000&market=stock";
        // The phone is not among the arguments; it comes from the current user and stands before
        // the filters.
        QTest::newRow("own tech, all three") << "list_tech_me" << QVariantList{method, "600000", "stock"} << tech
                                             << "&pageSize=999&phone=13912345678&method=" + encoded + "&symbol=600000&market=stock";
        // The encoded method is written out by hand, three UTF-8 bytes to a character, so this row
        // does not lean on toPercentEncoding() as the others do.
        QTest::newRow("own study, method") << "list_study_me" << QVariantList{QStringLiteral("影线测量法")} << study
                                           << "&pageSize=999&phone=13912345678&method=%E5%BD%B1%E7%BA%BF%E6%B5%8B%E9%87%8F%E6%B3%95";
        // An empty method counts as none, just like a missing argument.
        QTest::newRow("study, empty method") << "list_study" << QVariantList{QString()} << study << "&pageSize=999";
        QTest::newRow("videos") << "list_video" << QVariantList{1} << "system/course/list" << "&pageSize=999&category=1";
        // Encoded, the & and = inside the symbol stay part of its value and cannot add a parameter
        // of their own.
        QTest::newRow("value with delimiters") << "list_tech_search" << QVariantList{QVariant(), "a&b=c#d+e"} << tech
                                               << "&pageSize=999&symbol=a%26b%3Dc%23d%2Be";
    }
    void lists()
    {
        QFETCH(QString, operation);
        QFETCH(QVariantList, args);
        QFETCH(QString, route);
        QFETCH(QString, query);
        b->admin.set_reply(route, PeerReply::json(AdminPeer::list_reply({})));
        const QVariant result = b->request(operation, args);
        // A failed list operation gives an invalid QVariant, which does not convert. An empty
        // frame therefore means that the service answered and had no rows.
        QVERIFY(result.canConvert<DataFrame>());
        QVERIFY(result.value<DataFrame>().empty());
        const PeerRequest sent = *b->admin.last_request(route);
        QCOMPARE(sent.method, QByteArray("GET"));
        QCOMPARE(sent.query, query);
        QCOMPARE(sent.header("Authorization"), QByteArray("tok"));
    }

    void list_replies_data()
    {
        QTest::addColumn<PeerReply>("reply");
        QTest::addColumn<QVariant>("ids"); // the "id" column top to bottom; invalid: nothing
        // The rows arrive as 5, 9, 7 and must come out as 9, 7, 5. They also differ in their keys,
        // which tests how the columns are put together.
        QTest::newRow("sorted by id, descending")
            << json_reply("{'code': 200, 'total': 3, 'rows': [{'id': 5, 'title': 'a'}, {'id': 9, 'title': 'b', 'url': 'u'}, {'id': 7}]}")
            << QVariant(QVariantList{9, 7, 5});
        // The total decides, not the rows: with 0 the row that was sent is ignored. The next row
        // does the same for a code other than 200, although total and rows are both there.
        QTest::newRow("total 0") << json_reply("{'code': 200, 'total': 0, 'rows': [{'id': 1}]}") << QVariant(QVariantList());
        QTest::newRow("refused") << json_reply("{'code': 401, 'total': 2, 'rows': [{'id': 1}]}") << QVariant(QVariantList());
        QTest::newRow("dropped") << PeerReply::drop() << QVariant(QVariantList());
        // Rows that cannot be sorted by id make the whole call fail, which gives an invalid result
        // and not an unsorted frame.
        QTest::newRow("rows without id") << json_reply("{'code': 200, 'total': 1, 'rows': [{'title': 'a'}]}") << QVariant();
        // The total has to be a JSON number; the text '1' is not converted, and the call fails.
        QTest::newRow("total a text") << json_reply("{'code': 200, 'total': '1', 'rows': [{'id': 1}]}") << QVariant();
        QTest::newRow("a list") << json_reply("[{'id': 1}]") << QVariant();
    }
    void list_replies()
    {
        QFETCH(PeerReply, reply);
        QFETCH(QVariant, ids);
        b->admin.set_reply(QStringLiteral("system/course/list"), reply);
        // The category is passed as text here and as a number in lists_data(); the operation takes
        // both.
        const QVariant result = b->request(QStringLiteral("list_video"), {QStringLiteral("2")});
        if (!ids.isValid()) {
            QCOMPARE(result, QVariant());
            QCOMPARE(b->errors_with(QStringLiteral("list_video:")).size(), 1);
            return;
        }
        const DataFrame frame = result.value<DataFrame>();
        QCOMPARE(frame.row_count(), ids.toList().size());
        if (frame.empty())
            return;
        // The columns are the union of the keys of the rows: just one row has a url, and the row
        // with id 7 has neither title nor url.
        QCOMPARE(frame.columns(), QStringList({QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("url")}));
        // QVariant compares numbers by value, so the int literals of the table match whichever
        // numeric type the frame holds.
        QCOMPARE(frame.column(0), ids.toList());
    }

    void own_list_without_phone()
    {
        // Replaces the user set by init() with one that has a name but no phone number.
        b->user.set_current_user(QJsonObject{{QStringLiteral("nickName"), QStringLiteral("x")}});
        QCOMPARE(b->request(QStringLiteral("list_study_me")), QVariant());
        QCOMPARE(b->admin.request_count(), 0);
        // The line is logged under list_study although list_study_me was called, so a search for
        // the requested name would not find it.
        QCOMPARE(b->errors_with(QStringLiteral("list_study:")).size(), 1);
    }
};

// Runs the tests on a QCoreApplication, which gives the network code its event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestCaseRequests)
#include "tst_case_requests.moc"
