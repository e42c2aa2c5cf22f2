/*
 * Checks the pieces a project file is built from, one function at a time: typed reads from a JSON
 * object, range lists, point lists, painter paths and annotation strokes. Bad input is met in two
 * ways: a wrongly typed value falls back to its default and a bad range pair is skipped, while a
 * bad point, path or stroke field makes that whole piece fail. The round trips write a value and
 * read it back, and for points and paths write it again to see that the text has settled.
 */
#include "project/ProjectFileFormat.h"

#include "timeline/AnnotationStroke.h"
#include "timeline/RangeBookmark.h"

#include <QJsonDocument>
#include <QtTest>

using namespace projectfile;

class TestProjectFileFormat : public QObject
{
    Q_OBJECT

private slots:
    // Typed reads fall back to the default for a missing key, another JSON
    // type, a fraction or a number too wide.
    void typedReads()
    {
        const QJsonObject o = QJsonDocument::fromJson(R"({"i": 7, "f": 1.5, "big": 3000000000,
            "s": "7", "b": true, "n": null, "l": 5000000000, "d": 0.25})")
                                  .object();
        QCOMPARE(ReadInt(o, "i", -1), 7);
        // A fraction is refused, not cut down to 1.
        QCOMPARE(ReadInt(o, "f", -1), -1);
        // 3000000000 is above the int limit of 2147483647, so the default comes back instead of a
        // wrapped number.
        QCOMPARE(ReadInt(o, "big", -1), -1);
        QCOMPARE(ReadInt(o, "s", -1), -1);
        QCOMPARE(ReadInt(o, "missing", 4), 4);
        QCOMPARE(ReadInt64(o, "l", 0), int64_t(5000000000));
        QCOMPARE(ReadInt64(o, "f", 9), int64_t(9));
        QCOMPARE(ReadBool(o, "b", false), true);
        QCOMPARE(ReadBool(o, "i", true), true);
        QCOMPARE(ReadDouble(o, "d", 1.0), 0.25);
        QCOMPARE(ReadDouble(o, "s", 1.0), 1.0);
        // There is no default to pass here: a number is not turned into text and reads as an empty
        // string.
        QCOMPARE(ReadString(o, "i"), QString());
        QVERIFY(ReadId(o, "s").isNull());
        const QUuid id = QUuid::createUuid();
        // 32 hex digits, 4 hyphens and the 2 braces make 38 characters.
        QCOMPARE(IdText(id).size(), 38);
        QCOMPARE(IdText(id), IdText(id).toLower());
        QCOMPARE(ReadId(QJsonObject{{"id", IdText(id)}}, "id"), id);
    }

    void rangeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("pairs");
        QTest::newRow("two") << "10,20,35,40" << QList<int>{10, 20, 35, 40};
        QTest::newRow("odd last piece") << "5,9,7" << QList<int>{5, 9};
        // Pieces are paired before they are checked, so x takes 5 with it and 7,9 still lines up.
        QTest::newRow("bad pair skipped") << "5,x,7,9" << QList<int>{7, 9};
        // Empty pieces go before the pairing, unlike bad ones, so 1 and 2 meet as a pair.
        QTest::newRow("empty pieces dropped") << ",,1,,2," << QList<int>{1, 2};
        // The first number does not fit an int, and its partner 1 is dropped with it.
        QTest::newRow("too wide") << "99999999999,1,3,4" << QList<int>{3, 4};
        // The parser checks the form only; whether a frame exists is not its concern, so negatives
        // pass.
        QTest::newRow("negative") << "-3,-1" << QList<int>{-3, -1};
        QTest::newRow("empty") << "" << QList<int>{};
    }
    void rangeText()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, pairs);
        QList<int> flat;
        for (const auto& pair : ParseRangeBookmarks(text))
            flat << pair.first << pair.second;
        QCOMPARE(flat, pairs);
    }

    // The writer takes pointers and joins all numbers with commas, none at the end, which is the
    // form rangeText reads back.
    void rangeTextWritten()
    {
        RangeBookmark a{10, 20};
        RangeBookmark b{35, 40};
        QCOMPARE(FormatRangeBookmarks({&a, &b}), QStringLiteral("10,20,35,40"));
        QCOMPARE(FormatRangeBookmarks({}), QString());
    }

    void points_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        // The number of points left in the output list, checked after a failure too.
        QTest::addColumn<int>("count");
        QTest::newRow("two points") << "0.25,-0.125;0.5,0;" << true << 2;
        QTest::newRow("empty") << "" << true << 0;
        QTest::newRow("empty pieces") << ";;1,,2;;" << true << 1;
        // Parsing stops at the lone 3, but the point read before it stays in the list. A caller
        // must therefore go by the result, not by whether points arrived.
        QTest::newRow("single number") << "1,2;3" << false << 1;
        QTest::newRow("not a number") << "1,2;x,3;" << false << 1;
        QTest::newRow("three numbers") << "1,2,3;" << false << 0;
        // 1e40 is a valid double but beyond the largest float, about 3.4e38, so it is refused
        // rather than stored as infinity.
        QTest::newRow("beyond single precision") << "1e40,0;" << false << 0;
        QTest::newRow("exponent") << "1e-7,-2.5e3;" << true << 1;
    }
    void points()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, count);
        QList<QPointF> points;
        QCOMPARE(ParsePoints(text, points), ok);
        QCOMPARE(points.size(), count);
    }

    // Points in single precision come back exactly and are written again as
    // the same text.
    void pointsRoundTrip()
    {
        // Each point ends with a semicolon, the last one included.
        QCOMPARE(FormatPoints({{0.25, -0.125}, {0.5, 0}}), QStringLiteral("0.25,-0.125;0.5,0;"));
        const QList<QPointF> points{{double(0.1f), double(-0.333f)}, {double(1e-7f), 12345.0}};
        const QString text = FormatPoints(points);
        QList<QPointF> read;
        QVERIFY(ParsePoints(text, read));
        QCOMPARE(read, points);
        // QPointF compares with a small tolerance, so comparing the text is the stricter check
        // that no digit drifts from save to save.
        QCOMPARE(FormatPoints(read), text);
    }

    void pathRoundTrip()
    {
        QPainterPath path;
        path.moveTo(0.1, 0.2);
        path.lineTo(-0.3, 0.4);
        path.cubicTo(0.0, 0.1, 0.2, 0.3, 0.4, 0.5);
        const QString text = EncodePath(path);
        QCOMPARE(DecodePath(text), path);
        QCOMPARE(EncodePath(DecodePath(text)), text);
        QVERIFY(DecodePath(QString()).isEmpty());
        // Four base64 characters give three bytes, too few even for the four-byte count at the
        // start.
        QVERIFY(DecodePath(QStringLiteral("AAAA")).isEmpty()); // a damaged stream
        // A count far beyond the bytes, or an element type no path has, is
        // refused without reading.
        QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
        QByteArray huge = bytes;
        // The count is stored with its highest byte first, so this raises it above two billion.
        // Reserving memory for that before checking the length would be costly.
        huge[0] = char(0x7f);
        QVERIFY(DecodePath(QString::fromLatin1(huge.toBase64())).isEmpty());
        QByteArray badType = bytes;
        // The type fills bytes 4 to 7 after the count, and byte 7 is its lowest, so the type
        // becomes 9; painter path elements use 0 to 3.
        badType[7] = char(9); // the first element's type
        QVERIFY(DecodePath(QString::fromLatin1(badType.toBase64())).isEmpty());
    }

    void strokeWritten()
    {
        AnnotationStroke stroke;
        stroke.size = 2.5f;
        stroke.color = QColor(255, 0, 0, 128);
        stroke.type = int(AnnotationStrokeType::Arrow);
        stroke.text = QStringLiteral("ignored");
        stroke.points = {{0.25, 0.5}};
        QJsonObject o = StrokeToJson(stroke);
        // QJsonObject lists its keys sorted, hence the alphabetical order. The text key is absent
        // because an arrow's text is not written.
        QCOMPARE(o.keys(), (QStringList{"color", "path", "points", "type", "width"}));
        // Alpha comes first in this form: 128 is hex 80, followed by red ff.
        QCOMPARE(o["color"].toString(), QStringLiteral("#80ff0000"));
        QCOMPARE(o["width"].toDouble(), 2.5);
        QCOMPARE(o["points"].toString(), QStringLiteral("0.25,0.5;"));
        stroke.type = int(AnnotationStrokeType::Text);
        o = StrokeToJson(stroke);
        QCOMPARE(o["text"].toString(), QStringLiteral("ignored"));
    }

    // Each check of a stroke object drops the stroke alone.
    void strokeChecks_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("kept");
        // Shared valid fields, so that a row using them fails only through the field it changes.
        const QString good = R"("color": "#ff00ff00", "points": "0.1,0.2;")";
        QTest::newRow("good") << R"({"width": 3, "type": 0, )" + good + "}" << true;
        QTest::newRow("missing width reads 0") << R"({"type": 0, )" + good + "}" << true;
        QTest::newRow("negative width") << R"({"width": -1, "type": 0, )" + good + "}" << false;
        // Empty points are allowed, as the named colour row shows, so only the colour can be the
        // reason here.
        QTest::newRow("bad colour")
            << R"({"width": 1, "type": 0, "color": "nope", "points": ""})" << false;
        QTest::newRow("named colour")
            << R"({"width": 1, "type": 0, "color": "red", "points": ""})" << true;
        // A missing type drops the stroke, whereas a missing width is read as 0 and kept.
        QTest::newRow("missing type") << R"({"width": 1, )" + good + "}" << false;
        // 8 is the highest type accepted, as the next row confirms.
        QTest::newRow("type 9") << R"({"width": 1, "type": 9, )" + good + "}" << false;
        QTest::newRow("type 8") << R"({"width": 1, "type": 8, )" + good + "}" << true;
        // Type 3 is the text stroke, the one here that must bring its own text.
        QTest::newRow("text without text") << R"({"width": 1, "type": 3, )" + good + "}" << false;
        QTest::newRow("text") << R"({"width": 1, "type": 3, "text": "hi", )" + good + "}" << true;
        // The first point is good, but the lone 0.3 after it drops the stroke rather than leaving
        // it shortened.
        QTest::newRow("one bad point")
            << R"({"width": 1, "type": 0, "color": "#fff", "points": "0.1,0.2;0.3;"})" << false;
    }
    void strokeChecks()
    {
        QFETCH(QString, json);
        QFETCH(bool, kept);
        AnnotationStroke stroke;
        QCOMPARE(StrokeFromJson(QJsonDocument::fromJson(json.toUtf8()).object(), stroke), kept);
    }

    void strokeRoundTrip()
    {
        AnnotationStroke stroke;
        stroke.size = 0.75f;
        stroke.color = QColor(1, 2, 3, 4);
        // The text type is needed here, since other strokes are written without their text and it
        // could not come back.
        stroke.type = int(AnnotationStrokeType::Text);
        stroke.text = QStringLiteral("note");
        stroke.points = {{double(0.3f), double(-0.7f)}};
        stroke.path.addRect(0.1, 0.1, 0.2, 0.2);
        AnnotationStroke read;
        QVERIFY(StrokeFromJson(StrokeToJson(stroke), read));
        QCOMPARE(read.size, stroke.size);
        QCOMPARE(read.color, stroke.color);
        QCOMPARE(read.type, stroke.type);
        QCOMPARE(read.text, stroke.text);
        QCOMPARE(read.points, stroke.points);
        QCOMPARE(read.path, stroke.path);
    }
};

QTEST_GUILESS_MAIN(TestProjectFileFormat)
#include "tst_projectfileformat.moc"
