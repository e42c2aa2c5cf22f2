/*
 * Feeds the same texts to ProjectJsonReader::Parse and QJsonDocument::fromJson and compares the
 * documents and whether each reported an error. The data functions supply the texts; the helper
 * collects the names to keep, so that filtering drops nothing in that comparison. Separate tests
 * pin down where the two are meant to differ: texts that Qt forgives, and members that were not
 * asked for. No state passes between the tests.
 */
#include "project/ProjectJsonReader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

// The project document reader against the platform parser: with every name
// kept it gives the same document and accepts and refuses the same texts,
// but for the platform parser's leniencies, which it refuses; members of
// other names are checked and left out.
class TestProjectJsonReader : public QObject
{
    Q_OBJECT

private:
    // Gives the top-level names found by the platform parser, plus two fixed ones. A text which
    // that parser refuses yields just the fixed names, so a broken value under "a" is still read
    // as a kept member. The list may hold a name twice.
    static QStringList AllNames(const QByteArray& text)
    {
        QStringList names;
        const QJsonDocument document = QJsonDocument::fromJson(text);
        if (document.isObject())
            names = document.object().keys();
        return names + QStringList{QStringLiteral("a"), QStringLiteral("é")};
    }

private slots:
    void sameAsPlatform_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The 500 nested arrays are valid but form no object, so they read as empty without an
        // error. The 1100 levels in the next row exceed the depth of 1024 at which Qt's parser
        // gives up, and the reader has to refuse them too.
        const QList<QPair<const char*, QByteArray>> cases{
            {"empty object", "{}"},
            {"spaces and a mark", "\xEF\xBB\xBF \n{ \"a\" : 1 }\r\n"},
            {"every kind", "{\"a\": [1, -2.5e3, 0, true, false, null, \"x\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\"],\n                               \"b\": {\"c\": {}, \"d\": []}, \"e\": \"caf\\u00e9 \xc3\xa9\"}"},
            {"escaped name", "{\"\\u00e9\": 3, \"a\\u0062\": 4}"},
            {"repeated name", "{\"a\": 1, \"a\": [2]}"},
            {"scalar member", "{\"a\": \"text\", \"b\": 0.5}"},
            {"nested deep", QByteArray(500, '[') + QByteArray(500, ']')},
            {"nested too deep", "{\"a\":" + QByteArray(1100, '[') + QByteArray(1100, ']') + "}"},
            {"top-level array", "[1, 2]"},
            {"not JSON", "not a project"},
            {"empty text", ""},
            {"trailing comma", "{\"a\": 1,}"},
            {"missing colon", "{\"a\" 1}"},
            {"missing comma", "{\"a\": 1 \"b\": 2}"},
            {"unterminated object", "{\"a\": [1, 2]"},
            {"unterminated array", "{\"a\": [1, 2}"},
            {"unterminated string", "{\"a\": \"abc}"},
            {"short unicode escape", "{\"a\": \"\\u12\"}"},
            {"bad utf-8", "{\"a\": \"\xff\"}"},
            {"leading zero", "{\"a\": 01}"},
            {"bare minus", "{\"a\": -}"},
            {"bad exponent", "{\"a\": 1e}"},
            {"bad word", "{\"a\": nul}"},
            {"garbage after", "{\"a\": 1} x"},
            {"backslash before a letter", "{\"a\": \"\\q\\\xc3\xa9\"}"},
            {"name not a string", "{a: 1}"},
        };
        for (const auto& [name, text] : cases)
            QTest::newRow(name) << text;
    }

    void sameAsPlatform()
    {
        QFETCH(QByteArray, text);
        QJsonParseError expectedError;
        const QJsonDocument expected = QJsonDocument::fromJson(text, &expectedError);
        QJsonParseError error;
        const QJsonDocument document = ProjectJsonReader::Parse(text, AllNames(text), &error);
        // Success is compared with success, not code with code: the two parsers may name the same
        // mistake differently.
        QCOMPARE(error.error == QJsonParseError::NoError,
                 expectedError.error == QJsonParseError::NoError);
        // A document that is not an object is no project: it reads as empty.
        QCOMPARE(document, expected.isObject() ? expected : QJsonDocument());
        // A failed parse gives a null document, but a null document does not prove failure: "[1,
        // 2]" gives one with no error. Callers have to look at the error.
        if (error.error != QJsonParseError::NoError)
            QVERIFY(document.isNull());
    }

    // Text the platform parser forgives but JSON does not allow (the
    // platform's writer never writes it): refused with an error.
    void refusesPlatformLeniencies_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("error");
        QTest::newRow("unknown escape") << QByteArray("{\"a\": \"\\x\"}")
                                        << int(QJsonParseError::IllegalEscapeSequence);
        QTest::newRow("control character") << QByteArray("{\"a\": \"tab\there\"}")
                                           << int(QJsonParseError::IllegalEscapeSequence);
        // The length is given because a plain C string would end at the NUL. The text has 10
        // bytes, and without the count just the 7 before the NUL would be parsed.
        QTest::newRow("NUL in a string") << QByteArray("{\"a\": \"\0\"}", 10)
                                         << int(QJsonParseError::UnterminatedString);
        QTest::newRow("no digits after the point")
            << QByteArray("{\"a\": [1., 1.e5]}") << int(QJsonParseError::IllegalNumber);
        // The bad number sits under "padding", a name that is not asked for, so this row shows
        // that skipped members are checked as strictly as kept ones.
        QTest::newRow("no digits before the point")
            << QByteArray("{\"padding\": [.5]}") << int(QJsonParseError::IllegalValue);
    }

    void refusesPlatformLeniencies()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, error);
        // Confirms that the text really is forgiven by the platform; if Qt grew stricter, the row
        // would no longer show a difference.
        QVERIFY(!QJsonDocument::fromJson(text).isNull()); // what the platform forgives
        QJsonParseError parseError;
        QVERIFY(ProjectJsonReader::Parse(text, {QStringLiteral("a")}, &parseError).isNull());
        QCOMPARE(int(parseError.error), error);
    }

    // What the platform's writer writes reads back as it was, lone
    // surrogates in names and strings too, whether kept or passed over.
    void readsWhatThePlatformWrites()
    {
        // The first string has a high surrogate with no partner. The second starts with a lone low
        // surrogate, followed by a proper pair, D83D DE00, which must not be torn apart.
        const QString lone = QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y");
        const QString lowFirst = QString(QChar(0xDC00)) + QChar(0xD83D) + QChar(0xDE00);
        // The numbers lie near the ends of the double range: 1e300, and -5e-324, which is the
        // smallest magnitude a double can hold. NUL and tab are control characters, which the
        // writer has to escape.
        const QJsonObject written{
            {QStringLiteral("_meta"), QJsonObject{{QStringLiteral("format"), lone}}},
            {lone, QJsonArray{lone, lowFirst, 1e300, -5e-324, QString(QChar(0)) + u'\t'}},
            {QStringLiteral("skipped"), QJsonArray{lone, QJsonObject{{lone, lone}}}},
            {QStringLiteral("after"), lowFirst},
        };
        // The two formats differ in white space, which must make no difference to the result.
        for (const auto format : {QJsonDocument::Indented, QJsonDocument::Compact}) {
            const QByteArray text = QJsonDocument(written).toJson(format);
            QJsonParseError error;
            QJsonObject expected = written;
            expected.remove(QStringLiteral("skipped"));
            QCOMPARE(ProjectJsonReader::Parse(
                         text, {QStringLiteral("_meta"), lone, QStringLiteral("after")}, &error),
                     QJsonDocument(expected));
            QCOMPARE(error.error, QJsonParseError::NoError);
        }
    }

    // Only the names asked for are kept, however the others are shaped.
    void keepsOnlyNamed()
    {
        const QByteArray text = "{\"_meta\": {\"format\": \"lmvs2\", \"version\": 1},\n            \"padding\": [0, 0, 0, [[], {}], {\"folders\": [1]}], \"folders\": [[true]],\n            \"notes\\u0073\": \"x\"}";
        const QJsonDocument document = ProjectJsonReader::Parse(
            text, {QStringLiteral("_meta"), QStringLiteral("folders"), QStringLiteral("notess")});
        QCOMPARE(document.object().keys(),
                 (QStringList{QStringLiteral("_meta"), QStringLiteral("folders"),
                              QStringLiteral("notess")}));
        // The value is the top-level [[true]], not the [1] found inside "padding": names are
        // matched at the top level, and what lies inside a skipped member stays out.
        QCOMPARE(document.object().value("folders").toArray(),
                 QJsonArray{QJsonArray{true}});
        QCOMPARE(document.object().value("notess").toString(), QStringLiteral("x"));
        // A broken member of another name still breaks the document.
        QJsonParseError error;
        QVERIFY(ProjectJsonReader::Parse("{\"_meta\": {}, \"padding\": [0, 0,]}", {"_meta"}, &error)
                    .isNull());
        QVERIFY(error.error != QJsonParseError::NoError);
        // Offset 25 is the bracket that opens the "padding" array, so a larger value places the
        // error inside the skipped member, where the trailing comma is.
        QVERIFY(error.offset > 25);
    }
};

QTEST_MAIN(TestProjectJsonReader)
#include "tst_projectjsonreader.moc"
