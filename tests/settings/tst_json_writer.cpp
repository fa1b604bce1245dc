#include <cmath>
#include <limits>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QTest>
#include <QVariant>

#include "settings/json_writer.h"

using fluent::JsonWriter;
using fluent::to_json;

class TestJsonWriter : public QObject
{
    Q_OBJECT

private slots:
    void frame_keeps_member_order();
    void settings_file_layout();
    void nested_and_empty_containers();
    void variant_values_data();
    void variant_values();
    void strings_data();
    void strings();
    void json_values_data();
    void json_values();
    void reads_back_data();
    void reads_back();
};

// A feed frame as the client sends it: members in the order written, not sorted.
void TestJsonWriter::frame_keeps_member_order()
{
    JsonWriter w(JsonWriter::Style::Compact);
    // Each call returns the writer, so a frame can be written as one chain. The last member is
    // 2^64-1, which fits neither a signed 64-bit integer nor a double exactly and so must be
    // written as an unsigned integer. 0.5f is exact in binary, so widening it to double adds no
    // stray digits.
    w.begin_object()
        .key("action").value("kline.sync")
        .key("params").begin_object()
            .key("symbol").value(QStringLiteral("600000"))
            .key("n").value(1)
        .end_object()
        .key("req_id").value(qsizetype(3))
        .key("ok").value(true)
        .key("none").value(nullptr)
        .key("ratio").value(0.5f)
        .key("big").value(quint64(18446744073709551615ULL))
    .end_object();
    QCOMPARE(w.text(),
             QByteArray(R"({"action": "kline.sync", "params": {"symbol": "600000", "n": 1}, "req_id": 3, )"
                        R"("ok": true, "none": null, "ratio": 0.5, "big": 18446744073709551615})"));
}

// The settings file: groups and keys in the order written, 4-space indent, no final newline.
void TestJsonWriter::settings_file_layout()
{
    JsonWriter w(JsonWriter::Style::Indented);
    // The same calls as separate statements: the writer itself remembers which containers are open
    // and whether a comma is due.
    w.begin_object();
    w.key("Material").begin_object().key("AcrylicBlurRadius").value(15).end_object();
    w.key("MainWindow").begin_object();
    w.key("DpiScale").value(QVariant(QStringLiteral("Auto")));
    // A list handed over whole continues at the current depth. It sits inside two objects, so its
    // items are at level three, which is 12 spaces.
    w.key("Flags").value(QVariant(QVariantList{1, 2.5}));
    w.key("Name").value(QStringLiteral("行情"));
    w.end_object();
    w.end_object();
    QCOMPARE(w.text(), QByteArray("{\n"
                                  "    \"Material\": {\n"
                                  "        \"AcrylicBlurRadius\": 15\n"
                                  "    },\n"
                                  "    \"MainWindow\": {\n"
                                  "        \"DpiScale\": \"Auto\",\n"
                                  "        \"Flags\": [\n"
                                  "            1,\n"
                                  "            2.5\n"
                                  "        ],\n"
                                  "        \"Name\": \"行情\"\n"
                                  "    }\n"
                                  "}"));
}

void TestJsonWriter::nested_and_empty_containers()
{
    // Runs the same calls in both styles, so the two expected texts differ in layout alone.
    const auto write = [](JsonWriter::Style style) {
        JsonWriter w(style);
        w.begin_array()
            .value(1)
            .begin_array().end_array()
            .begin_object().end_object()
            .begin_array().value(2).begin_object().key("a").value(nullptr).key("b").begin_array().end_array().end_object().end_array()
            .value(QJsonObject{{"z", 1}, {"y", 2}}) // written whole, in the object's own sorted order
        .end_array();
        return w.text();
    };
    QCOMPARE(write(JsonWriter::Style::Compact),
             QByteArray(R"([1, [], {}, [2, {"a": null, "b": []}], {"y": 2, "z": 1}])"));
    // Empty containers stay closed up as [] and {} at any depth, so the line break after an
    // opening bracket can only be written once a first item arrives.
    QCOMPARE(write(JsonWriter::Style::Indented), QByteArray("[\n"
                                                            "    1,\n"
                                                            "    [],\n"
                                                            "    {},\n"
                                                            "    [\n"
                                                            "        2,\n"
                                                            "        {\n"
                                                            "            \"a\": null,\n"
                                                            "            \"b\": []\n"
                                                            "        }\n"
                                                            "    ],\n"
                                                            "    {\n"
                                                            "        \"y\": 2,\n"
                                                            "        \"z\": 1\n"
                                                            "    }\n"
                                                            "]"));
    // The same holds for an empty object at the top level, where nothing surrounds it.
    QCOMPARE(JsonWriter(JsonWriter::Style::Indented).begin_object().end_object().text(), QByteArray("{}"));
}

void TestJsonWriter::variant_values_data()
{
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QByteArray>("compact");
    QTest::addColumn<QByteArray>("indented");

    QTest::newRow("int") << QVariant(15) << QByteArray("15") << QByteArray("15");
    QTest::newRow("negative int") << QVariant(-7) << QByteArray("-7") << QByteArray("-7");
    // 2^60 has to come out with all its digits. Formatted as a double it could end up rounded or
    // with an exponent.
    QTest::newRow("qlonglong beyond 53 bits")
        << QVariant(qlonglong(1) << 60) << QByteArray("1152921504606846976") << QByteArray("1152921504606846976");
    QTest::newRow("uint") << QVariant(4000000000u) << QByteArray("4000000000") << QByteArray("4000000000");
    // Whole doubles are written without a fraction, so 2.0 and the integer 2 give the same text.
    QTest::newRow("integral double") << QVariant(2.0) << QByteArray("2") << QByteArray("2");
    // Negative zero is whole as well and loses its sign.
    QTest::newRow("negative zero") << QVariant(-0.0) << QByteArray("0") << QByteArray("0");
    QTest::newRow("2^53 as double")
        << QVariant(9007199254740992.0) << QByteArray("9007199254740992") << QByteArray("9007199254740992");
    QTest::newRow("1.25") << QVariant(1.25) << QByteArray("1.25") << QByteArray("1.25");
    // The short form that reads back to the same double, not the longer expansion
    // 0.1000000000000000055.
    QTest::newRow("0.1") << QVariant(0.1) << QByteArray("0.1") << QByteArray("0.1");
    // Exponents have at least two digits, hence e-07.
    QTest::newRow("-2.5e-7") << QVariant(-2.5e-7) << QByteArray("-2.5e-07") << QByteArray("-2.5e-07");
    // Also a whole number, but far beyond 64 bits, so it keeps the exponent form.
    QTest::newRow("1e300") << QVariant(1e300) << QByteArray("1e+300") << QByteArray("1e+300");
    // JSON has no way to write NaN or infinity, so both become null and the document stays
    // readable.
    QTest::newRow("NaN") << QVariant(std::nan("")) << QByteArray("null") << QByteArray("null");
    QTest::newRow("infinity")
        << QVariant(-std::numeric_limits<double>::infinity()) << QByteArray("null") << QByteArray("null");
    QTest::newRow("true") << QVariant(true) << QByteArray("true") << QByteArray("true");
    QTest::newRow("false") << QVariant(false) << QByteArray("false") << QByteArray("false");
    QTest::newRow("invalid") << QVariant() << QByteArray("null") << QByteArray("null");
    QTest::newRow("empty list") << QVariant(QVariantList{}) << QByteArray("[]") << QByteArray("[]");
    QTest::newRow("empty map") << QVariant(QVariantMap{}) << QByteArray("{}") << QByteArray("{}");
    QTest::newRow("string list") << QVariant(QStringList{"a", "b"}) << QByteArray(R"(["a", "b"])")
                                 << QByteArray("[\n    \"a\",\n    \"b\"\n]");
    QTest::newRow("map in key order")
        << QVariant(QVariantMap{{"b", QVariantList{1, 0.5}}, {"a", QVariantMap{}}, {"c", QVariant()}})
        << QByteArray(R"({"a": {}, "b": [1, 0.5], "c": null})")
        << QByteArray("{\n    \"a\": {},\n    \"b\": [\n        1,\n        0.5\n    ],\n    \"c\": null\n}");
    // QHash has no fixed order, so its keys must be sorted for the output to be the same on each
    // run.
    QTest::newRow("hash sorted")
        << QVariant(QVariantHash{{"k2", 2}, {"k1", 1}, {"k3", 3}}) << QByteArray(R"({"k1": 1, "k2": 2, "k3": 3})")
        << QByteArray("{\n    \"k1\": 1,\n    \"k2\": 2,\n    \"k3\": 3\n}");
    // A JSON type wrapped in a QVariant is written as the object it holds, with the same layout.
    QTest::newRow("json object inside")
        << QVariant(QJsonObject{{"x", 1.5}}) << QByteArray(R"({"x": 1.5})") << QByteArray("{\n    \"x\": 1.5\n}");
}

void TestJsonWriter::variant_values()
{
    QFETCH(QVariant, input);
    QFETCH(QByteArray, compact);
    QFETCH(QByteArray, indented);
    QCOMPARE(to_json(input, JsonWriter::Style::Compact), compact);
    QCOMPARE(to_json(input, JsonWriter::Style::Indented), indented);
}

void TestJsonWriter::strings_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("compact");
    QTest::addColumn<QByteArray>("indented");

    // The slash needs no escape in JSON, and the tilde is the last printable ASCII character, so
    // both stay as they are.
    QTest::newRow("plain") << QStringLiteral("abc /x~") << QByteArray(R"("abc /x~")") << QByteArray(R"("abc /x~")");
    // A null QString is still a string: it gives empty quotes, not null.
    QTest::newRow("empty") << QString() << QByteArray(R"("")") << QByteArray(R"("")");
    QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c") << QByteArray(R"("a\"b\\c")")
                                         << QByteArray(R"("a\"b\\c")");
    QTest::newRow("short escapes") << QStringLiteral("\n\r\t\b\f") << QByteArray(R"("\n\r\t\b\f")")
                                   << QByteArray(R"("\n\r\t\b\f")");
    // The length is given because the text starts with a zero character, where a search for the
    // end would stop at once. JSON demands escapes only below 0x20, so 0x7f is written raw in both
    // styles.
    QTest::newRow("other control characters")
        << QStringView(u"\0\x01\x1f\x7f", 4).toString() << QByteArray("\"\\u0000\\u0001\\u001f\x7f\"")
        << QByteArray("\"\\u0000\\u0001\\u001f\x7f\"");
    QTest::newRow("chinese") << QStringLiteral("浦发银行") << QByteArray(R"("\u6d66\u53d1\u94f6\u884c")")
                             << QByteArray("\"浦发银行\"");
    QTest::newRow("latin and hex letters") << QStringLiteral("é€ﬀ") << QByteArray(R"("\u00e9\u20ac\ufb00")")
                                           << QByteArray("\"é€ﬀ\"");
    // U+1F600 needs two UTF-16 units. Less 0x10000 it is 0xF600; the upper ten bits, 0x3D, give
    // d83d and the lower ten, 0x200, give de00.
    QTest::newRow("outside the BMP") << QStringLiteral("x😀y") << QByteArray(R"("x\ud83d\ude00y")")
                                     << QByteArray("\"x😀y\"");
}

void TestJsonWriter::strings()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, compact);
    QFETCH(QByteArray, indented);
    // Wrapped in QJsonValue, so these strings take the JSON way into to_json, while the variant
    // table above takes the QVariant one.
    QCOMPARE(to_json(QJsonValue(input), JsonWriter::Style::Compact), compact);
    QCOMPARE(to_json(QJsonValue(input), JsonWriter::Style::Indented), indented);
    // Keys are escaped the same way.
    QCOMPARE(JsonWriter(JsonWriter::Style::Compact).begin_object().key(input).value(0).end_object().text(),
             "{" + compact + ": 0}");
}

void TestJsonWriter::json_values_data()
{
    QTest::addColumn<QJsonValue>("input");
    QTest::addColumn<QByteArray>("compact");

    QTest::newRow("int") << QJsonValue(15) << QByteArray("15");
    // 2^53+1 is the first whole number a double cannot hold. Passed through one it would end in
    // 992 instead of 993.
    QTest::newRow("qint64 beyond 53 bits") << QJsonValue(qint64(9007199254740993LL)) << QByteArray("9007199254740993");
    QTest::newRow("integral double") << QJsonValue(3.0) << QByteArray("3");
    QTest::newRow("fraction") << QJsonValue(1.25) << QByteArray("1.25");
    QTest::newRow("null") << QJsonValue() << QByteArray("null");
    // Undefined is no JSON value, so it is written as null, which keeps the text valid.
    QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined) << QByteArray("null");
    // QJsonObject sorts its keys, so action comes first although req_id was given first. A frame
    // that needs its own order has to be written member by member.
    QTest::newRow("object sorted by QJsonObject")
        << QJsonValue(QJsonObject{{"req_id", 3}, {"action", "x"}, {"params", QJsonArray{1, "二", false}}})
        << QByteArray(R"({"action": "x", "params": [1, "\u4e8c", false], "req_id": 3})");
}

void TestJsonWriter::json_values()
{
    QFETCH(QJsonValue, input);
    QFETCH(QByteArray, compact);
    QCOMPARE(to_json(input, JsonWriter::Style::Compact), compact);
}

void TestJsonWriter::reads_back_data()
{
    QTest::addColumn<int>("style");
    // The style travels as an int and is cast back in the test, so the enum need not be known to
    // the test table.
    QTest::newRow("compact") << int(JsonWriter::Style::Compact);
    QTest::newRow("indented") << int(JsonWriter::Style::Indented);
}

// Whatever is written, QJsonDocument reads back to the same values.
void TestJsonWriter::reads_back()
{
    QFETCH(int, style);
    // Gathers what is easily lost on the way: quotes, control characters, a surrogate pair, a
    // non-ASCII key, empty containers, and numbers on both sides of 2^53.
    const QJsonObject original{
        {"text", QStringLiteral("行情 \"q\" \\ \n\t\u0001 😀 é")},
        {"numbers", QJsonArray{0, -1, 15, 1.25, 0.1, 1e300, -2.5e-7, 123456789012.5, 1e20, 18014398509481984.0,
                               qint64(9007199254740993LL)}},
        {"flags", QJsonArray{true, false, QJsonValue()}},
        {"nested", QJsonObject{{"empty_list", QJsonArray{}}, {"empty_object", QJsonObject{}},
                               {"键", QJsonArray{QJsonObject{{"a", 1}}}}}},
    };
    const QByteArray text = to_json(original, JsonWriter::Style(style));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    // Numbers compare by value: an integral double beyond 53 bits is written without a
    // fraction and reads back as an integer, which QJsonArray's == would call different.
    QJsonObject read = doc.object();
    // take() removes the numbers from both copies, so everything else can be compared with a plain
    // ==.
    QJsonObject rest = original;
    const QJsonArray numbers = read.take("numbers").toArray();
    const QJsonArray expected = rest.take("numbers").toArray();
    QCOMPARE(read, rest);
    QCOMPARE(numbers.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(numbers.at(i).toDouble(), expected.at(i).toDouble());
    QCOMPARE(numbers.last().toInteger(), 9007199254740993LL);
}

QTEST_GUILESS_MAIN(TestJsonWriter)
#include "tst_json_writer.moc"
