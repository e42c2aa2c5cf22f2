#include "project/ProjectJsonReader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cctype>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The platform parser's limit on nested arrays and objects.
constexpr int kMaxNesting = 1024;

// Checks JSON text in place: one pass, a stack of one byte per open
// container, no value built.
class JsonScanner
{
public:
    JsonScanner(const char* begin, const char* end)
        : begin(begin)
        , p(begin)
        , end(end)
    {
    }

    const char* Position() const { return p; }
    bool AtEnd() const { return p >= end; }
    char Peek() const { return p < end ? *p : '\0'; }
    void Advance() { ++p; }
    QJsonParseError::ParseError Error() const { return error; }
    qsizetype ErrorOffset() const { return errorOffset; }

    void SkipSpace()
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }

    void SkipByteOrderMark()
    {
        if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
            p += 3;
    }

    bool Fail(QJsonParseError::ParseError what)
    {
        if (error == QJsonParseError::NoError) {
            error = what;
            errorOffset = p - begin;
        }
        return false;
    }

    // A string at p (which must be at its opening quote); *escaped tells
    // whether it held an escape.
    bool String(bool* escaped = nullptr)
    {
        if (p >= end || *p != '"')
            return Fail(QJsonParseError::IllegalValue);
        ++p;
        while (p < end) {
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"') {
                ++p;
                return true;
            }
            if (c == '\\') {
                if (escaped)
                    *escaped = true;
                if (!Escape())
                    return false;
                continue;
            }
            if (c < 0x80) { // control characters pass, as the platform parser lets them
                ++p;
                continue;
            }
            if (!Utf8Sequence())
                return false;
        }
        return Fail(QJsonParseError::UnterminatedString);
    }

    // One value with all it holds, at nesting level `level` (the containers
    // already open around it). A loop with its own stack, whatever the depth.
    bool Value(int level)
    {
        std::vector<char> open; // '{' or '[' per open container
        for (;;) {
            SkipSpace();
            if (p >= end)
                return Fail(QJsonParseError::IllegalValue);
            const char c = *p;
            bool closedEmpty = false;
            if (c == '{' || c == '[') {
                if (level + int(open.size()) >= kMaxNesting)
                    return Fail(QJsonParseError::DeepNesting);
                open.push_back(c);
                ++p;
                SkipSpace();
                if (p < end && *p == (c == '{' ? '}' : ']')) {
                    ++p;
                    open.pop_back();
                    closedEmpty = true;
                } else if (c == '{') {
                    if (!Name())
                        return false;
                    continue; // the member's value
                } else {
                    continue; // the first element
                }
            }
            if (!closedEmpty && !Scalar())
                return false;
            // After a value: close what ends here, then go on after a comma.
            for (;;) {
                if (open.empty())
                    return true;
                SkipSpace();
                if (p >= end)
                    return Fail(open.back() == '{' ? QJsonParseError::UnterminatedObject
                                                   : QJsonParseError::UnterminatedArray);
                if (*p == (open.back() == '{' ? '}' : ']')) {
                    ++p;
                    open.pop_back();
                    continue;
                }
                if (*p != ',')
                    return Fail(QJsonParseError::MissingValueSeparator);
                ++p;
                if (open.back() == '{') {
                    SkipSpace();
                    if (!Name())
                        return false;
                }
                break;
            }
        }
    }

    // A member name and its colon, at p.
    bool Name()
    {
        if (!String())
            return false;
        SkipSpace();
        if (p >= end || *p != ':')
            return Fail(QJsonParseError::MissingNameSeparator);
        ++p;
        return true;
    }

private:
    bool Escape()
    {
        ++p; // the backslash
        if (p >= end)
            return Fail(QJsonParseError::IllegalEscapeSequence);
        // The platform parser takes any other character after a backslash
        // as itself; only \u must be followed by four hexadecimal digits.
        if (*p != 'u')
            return static_cast<unsigned char>(*p) < 0x80 ? (++p, true) : Utf8Sequence();
        ++p;
        for (int i = 0; i < 4; ++i, ++p)
            if (p >= end || !std::isxdigit(static_cast<unsigned char>(*p)))
                return Fail(QJsonParseError::IllegalEscapeSequence);
        return true;
    }

    bool Utf8Sequence()
    {
        const auto lead = static_cast<unsigned char>(*p);
        int more = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
            more = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
            more = 2;
        else if (lead >= 0xF0 && lead <= 0xF4)
            more = 3;
        else
            return Fail(QJsonParseError::IllegalUTF8String);
        if (end - p <= more)
            return Fail(QJsonParseError::IllegalUTF8String);
        for (int i = 1; i <= more; ++i)
            if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80)
                return Fail(QJsonParseError::IllegalUTF8String);
        p += more + 1;
        return true;
    }

    bool Digits()
    {
        const char* start = p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
        return p > start;
    }

    bool Scalar()
    {
        const char c = *p;
        if (c == '"')
            return String();
        if (c == '-' || (c >= '0' && c <= '9'))
            return Number();
        for (const char* word : {"true", "false", "null"}) {
            const auto length = qsizetype(std::strlen(word));
            if (end - p >= length && std::memcmp(p, word, size_t(length)) == 0) {
                p += length;
                return true;
            }
        }
        return Fail(QJsonParseError::IllegalValue);
    }

    bool Number()
    {
        if (*p == '-')
            ++p;
        if (p < end && *p == '0')
            ++p;
        else if (!Digits())
            return Fail(QJsonParseError::IllegalNumber);
        if (p < end && *p == '.') { // "1." passes, as the platform parser lets it
            ++p;
            Digits();
        }
        if (p < end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p < end && (*p == '+' || *p == '-'))
                ++p;
            if (!Digits())
                return Fail(QJsonParseError::IllegalNumber);
        }
        return true;
    }

    const char* begin;
    const char* p;
    const char* end;
    QJsonParseError::ParseError error = QJsonParseError::NoError;
    qsizetype errorOffset = 0;
};

// The text of a member name (quotes included in the span).
QString NameText(const char* start, const char* stop, bool escaped)
{
    if (!escaped)
        return QString::fromUtf8(start + 1, stop - start - 2);
    const QByteArray wrapped = '[' + QByteArray(start, stop - start) + ']';
    return QJsonDocument::fromJson(wrapped).array().at(0).toString();
}

// One member's value, parsed by the platform parser; an array or an object
// is parsed where it lies, without a copy.
QJsonValue ParseValue(const char* start, const char* stop, QJsonParseError& error)
{
    if (*start == '{' || *start == '[') {
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromRawData(start, stop - start), &error);
        if (document.isObject())
            return document.object();
        return document.array();
    }
    const QByteArray wrapped = '[' + QByteArray(start, stop - start) + ']';
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    error.offset = qMax(0, error.offset - 1);
    return document.array().at(0);
}

QJsonDocument Failed(QJsonParseError* error, QJsonParseError::ParseError what, qsizetype offset)
{
    if (error) {
        error->error = what;
        error->offset = int(qMin<qsizetype>(offset, std::numeric_limits<int>::max()));
    }
    return QJsonDocument();
}

} // namespace

QJsonDocument ProjectJsonReader::Parse(const QByteArray& bytes, const QStringList& keptKeys,
                                       QJsonParseError* error)
{
    if (error) {
        error->error = QJsonParseError::NoError;
        error->offset = 0;
    }
    const char* const begin = bytes.constData();
    JsonScanner scanner(begin, begin + bytes.size());
    scanner.SkipByteOrderMark();
    scanner.SkipSpace();
    if (scanner.Peek() != '{') {
        // Not an object: not a project, whatever else it is.
        if (!scanner.Value(0))
            return Failed(error, scanner.Error(), scanner.ErrorOffset());
        scanner.SkipSpace();
        if (!scanner.AtEnd())
            return Failed(error, QJsonParseError::GarbageAtEnd, scanner.Position() - begin);
        return QJsonDocument();
    }
    scanner.Advance();
    QJsonObject root;
    scanner.SkipSpace();
    if (scanner.Peek() == '}') {
        scanner.Advance();
    } else {
        for (;;) {
            scanner.SkipSpace();
            const char* nameStart = scanner.Position();
            bool escaped = false;
            if (!scanner.String(&escaped))
                return Failed(error, scanner.Error(), scanner.ErrorOffset());
            const char* nameStop = scanner.Position();
            scanner.SkipSpace();
            if (scanner.Peek() != ':')
                return Failed(error, QJsonParseError::MissingNameSeparator,
                              scanner.Position() - begin);
            scanner.Advance();
            scanner.SkipSpace();
            const char* valueStart = scanner.Position();
            if (!scanner.Value(1))
                return Failed(error, scanner.Error(), scanner.ErrorOffset());
            const QString name = NameText(nameStart, nameStop, escaped);
            if (keptKeys.contains(name)) {
                QJsonParseError valueError;
                const QJsonValue value = ParseValue(valueStart, scanner.Position(), valueError);
                if (valueError.error != QJsonParseError::NoError)
                    return Failed(error, valueError.error,
                                  (valueStart - begin) + valueError.offset);
                root.insert(name, value);
            }
            scanner.SkipSpace();
            if (scanner.Peek() == ',') {
                scanner.Advance();
                continue;
            }
            if (scanner.Peek() == '}') {
                scanner.Advance();
                break;
            }
            return Failed(error,
                          scanner.AtEnd() ? QJsonParseError::UnterminatedObject
                                          : QJsonParseError::MissingValueSeparator,
                          scanner.Position() - begin);
        }
    }
    scanner.SkipSpace();
    if (!scanner.AtEnd())
        return Failed(error, QJsonParseError::GarbageAtEnd, scanner.Position() - begin);
    return QJsonDocument(root);
}
