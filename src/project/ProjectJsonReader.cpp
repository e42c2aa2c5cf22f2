#include "project/ProjectJsonReader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

// White space is skipped 16 bytes at a time where the processor has SSE2.
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

bool IsJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The platform parser's limit on nested arrays and objects.
constexpr int kMaxNesting = 1024;

// One pass, no value built, the call stack flat whatever the nesting;
// strings must be valid UTF-8; the text must end after its one value.
// Numbers are checked but never converted, and neither numbers nor strings
// are copied anywhere: "in place" with a stream that drops what the reader
// writes back (names are read from the bytes).
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag
                                 | rapidjson::kParseValidateEncodingFlag
                                 | rapidjson::kParseStopWhenDoneFlag
                                 | rapidjson::kParseInsituFlag
                                 | rapidjson::kParseNumbersAsStringsFlag;

// The reader's errors as the platform parser names them (the error text
// logged for a damaged file).
struct ErrorName
{
    rapidjson::ParseErrorCode code;
    QJsonParseError::ParseError error;
};
constexpr ErrorName kErrorNames[] = {
    {rapidjson::kParseErrorDocumentEmpty, QJsonParseError::IllegalValue},
    {rapidjson::kParseErrorDocumentRootNotSingular, QJsonParseError::GarbageAtEnd},
    {rapidjson::kParseErrorValueInvalid, QJsonParseError::IllegalValue},
    {rapidjson::kParseErrorObjectMissName, QJsonParseError::IllegalValue},
    {rapidjson::kParseErrorObjectMissColon, QJsonParseError::MissingNameSeparator},
    {rapidjson::kParseErrorObjectMissCommaOrCurlyBracket, QJsonParseError::MissingValueSeparator},
    {rapidjson::kParseErrorArrayMissCommaOrSquareBracket, QJsonParseError::MissingValueSeparator},
    {rapidjson::kParseErrorStringUnicodeEscapeInvalidHex, QJsonParseError::IllegalEscapeSequence},
    {rapidjson::kParseErrorStringUnicodeSurrogateInvalid, QJsonParseError::IllegalEscapeSequence},
    {rapidjson::kParseErrorStringEscapeInvalid, QJsonParseError::IllegalEscapeSequence},
    {rapidjson::kParseErrorStringMissQuotationMark, QJsonParseError::UnterminatedString},
    {rapidjson::kParseErrorStringInvalidEncoding, QJsonParseError::IllegalUTF8String},
    {rapidjson::kParseErrorNumberTooBig, QJsonParseError::IllegalNumber},
    {rapidjson::kParseErrorNumberMissFraction, QJsonParseError::IllegalNumber},
    {rapidjson::kParseErrorNumberMissExponent, QJsonParseError::IllegalNumber},
    {rapidjson::kParseErrorTermination, QJsonParseError::DeepNesting},
};

QJsonParseError::ParseError ErrorFor(rapidjson::ParseErrorCode code, bool atEnd, bool afterMinus)
{
    // A sign with no digits after it.
    if (afterMinus && code == rapidjson::kParseErrorValueInvalid)
        return QJsonParseError::IllegalNumber;
    // A container the text ends inside is unterminated rather than short of a comma.
    if (atEnd && code == rapidjson::kParseErrorObjectMissCommaOrCurlyBracket)
        return QJsonParseError::UnterminatedObject;
    if (atEnd && code == rapidjson::kParseErrorArrayMissCommaOrSquareBracket)
        return QJsonParseError::UnterminatedArray;
    for (const ErrorName& name : kErrorNames)
        if (name.code == code)
            return name.error;
    return QJsonParseError::IllegalValue;
}

// The document's bytes as the reader's input stream: Tell() is the offset
// read so far. The text must be followed by a NUL, which the reader takes
// for its end; taking never passes it.
class ByteStream
{
public:
    using Ch = char;

    ByteStream(const char* begin, const char* end)
        : head(begin)
        , p(begin)
        , end(end)
    {
    }

    Ch Peek() const { return *p; }
    Ch Take() { return p < end ? *p++ : '\0'; }
    size_t Tell() const { return size_t(p - head); }
    const char* Position() const { return p; }
    const char* End() const { return end; }
    void SkipTo(const char* to) { p = to; }

    // What the reader writes back in place (decoded strings) is counted
    // and dropped; the bytes stay as they are.
    Ch* PutBegin()
    {
        written = 0;
        return nullptr;
    }
    void Put(Ch) { ++written; }
    void Flush() {}
    size_t PutEnd(Ch*) { return written; }

protected:
    const char* head;
    const char* p;
    const char* end;
    size_t written = 0;
};

} // namespace

#ifdef RAPIDJSON_SSE2
template <>
inline void rapidjson::SkipWhitespace(ByteStream& is)
{
    is.SkipTo(SkipWhitespace_SIMD(is.Position(), is.End()));
}
#endif

namespace {

// The platform's writer escapes a lone leading surrogate (D800 to DBFF with
// no trailing one after it) in a string as a backslash-u escape, which the reader
// refuses. This stream, given the places of such escapes, shows their
// digits as FFFD; only the check sees that: kept values are parsed from the
// bytes themselves.
class LoneSurrogateStream : public ByteStream
{
public:
    LoneSurrogateStream(const char* begin, const char* end, const std::vector<size_t>& lone)
        : ByteStream(begin, end)
        , lone(&lone)
    {
        NextLone();
    }

    Ch Peek() const
    {
        if (p >= end)
            return '\0';
        return p < loneAt ? *p : Replaced();
    }
    Ch Take()
    {
        if (p >= end)
            return '\0';
        if (p < loneAt)
            return *p++;
        const Ch c = Replaced();
        if (++p == loneAt + 4)
            NextLone();
        return c;
    }

private:
    Ch Replaced() const { return "fffd"[p - loneAt]; }
    void NextLone() { loneAt = nextLone < lone->size() ? head + (*lone)[nextLone++] : end; }

    const std::vector<size_t>* lone; // offsets of the four digits of each lone escape
    size_t nextLone = 0;
    const char* loneAt = nullptr; // the next lone escape's digits, or the end
};

int HexValue(const char* digits)
{
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = digits[i];
        const int digit = c >= '0' && c <= '9' ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Where a backslash-u escape holds a leading surrogate that no trailing one follows:
// the offsets of their hexadecimal digits. A backslash starts an escape when
// an odd run of backslashes ends with it.
std::vector<size_t> LoneSurrogateEscapes(const char* begin, const char* end)
{
    std::vector<size_t> found;
    const char* p = begin;
    while (p < end) {
        const auto* slash = static_cast<const char*>(std::memchr(p, '\\', size_t(end - p)));
        if (!slash)
            break;
        p = slash;
        while (p < end && *p == '\\')
            ++p;
        if ((p - slash) % 2 == 0 || end - p < 5 || *p != 'u')
            continue;
        const int unit = HexValue(p + 1);
        if (unit < 0xD800 || unit > 0xDBFF)
            continue;
        const bool paired = end - p >= 11 && p[5] == '\\' && p[6] == 'u'
                            && HexValue(p + 7) >= 0xDC00 && HexValue(p + 7) <= 0xDFFF;
        if (paired) {
            p += 11;
            continue;
        }
        found.push_back(size_t(p + 1 - begin));
        p += 5;
    }
    return found;
}

// One kept member's value, parsed by the platform parser from its span of
// text (already checked); an array or an object is parsed where it lies,
// without a copy.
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

// The reader's events: counts the nesting, notes where each top-level
// member's value starts and ends, and parses the values of the kept names.
template <typename Stream>
class MemberFilter : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, MemberFilter<Stream>>
{
public:
    MemberFilter(const char* text, const Stream& stream, const QStringList& keptKeys)
        : text(text)
        , stream(stream)
        , keptKeys(keptKeys)
    {
    }

    QJsonObject root;
    bool rootIsObject = false;
    QJsonParseError valueError{};
    qsizetype valueErrorOffset = 0;

    // Scalars.
    bool Default() { return depth != 1 || EndMember(stream.Tell()); }

    bool StartObject()
    {
        if (depth == 0) {
            rootIsObject = true;
            memberEdge = stream.Tell() + 1; // the reader stands on the brace
        }
        return Open();
    }
    bool StartArray() { return Open(); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

    bool Key(const char*, rapidjson::SizeType, bool)
    {
        if (depth != 1)
            return true;
        afterKey = stream.Tell();
        // The name is read from the bytes themselves (the reader keeps no
        // copy, and may have seen a lone surrogate's escape replaced).
        size_t start = memberEdge;
        while (start < afterKey && (IsJsonSpace(text[start]) || text[start] == ','))
            ++start;
        const char* const quoted = text + start;
        const auto quotedLength = qsizetype(afterKey - start);
        keyName = std::memchr(quoted, '\\', size_t(quotedLength)) == nullptr
                      ? QString::fromUtf8(quoted + 1, quotedLength - 2)
                      : QJsonDocument::fromJson('[' + QByteArray(quoted, quotedLength) + ']')
                            .array()
                            .at(0)
                            .toString();
        keeping = keptKeys.contains(keyName);
        return true;
    }

private:
    bool Open()
    {
        return ++depth <= kMaxNesting; // deeper stops the reader: DeepNesting
    }

    bool Close()
    {
        // The reader stands on the closing bracket.
        return --depth != 1 || EndMember(stream.Tell() + 1);
    }

    // A top-level member's value ends at `end`: kept or passed over.
    bool EndMember(size_t end)
    {
        memberEdge = end;
        if (!keeping)
            return true;
        keeping = false;
        // Between the name and its value only white space and the colon.
        size_t start = afterKey;
        while (start < end && (IsJsonSpace(text[start]) || text[start] == ':'))
            ++start;
        const QJsonValue value = ParseValue(text + start, text + end, valueError);
        if (valueError.error != QJsonParseError::NoError) {
            valueErrorOffset = qsizetype(start) + valueError.offset;
            return false;
        }
        root.insert(keyName, value); // a name given twice keeps the later value
        return true;
    }

    const char* text;
    const Stream& stream;
    const QStringList& keptKeys;
    int depth = 0;
    bool keeping = false;
    QString keyName;
    size_t afterKey = 0;   // just after the current member's name
    size_t memberEdge = 0; // just after the last member's value (or the brace)
};

// One run of the reader over the text.
template <typename Stream>
struct CheckPass
{
    template <typename... Extra>
    CheckPass(const char* begin, const char* end, const QStringList& keptKeys,
              const Extra&... extra)
        : stream(begin, end, extra...)
        , filter(begin, stream, keptKeys)
    {
        rapidjson::Reader reader;
        result = reader.Parse<kParseFlags>(stream, filter);
    }

    Stream stream;
    MemberFilter<Stream> filter;
    rapidjson::ParseResult result;
};

QJsonDocument Failed(QJsonParseError* error, QJsonParseError::ParseError what, qsizetype offset)
{
    if (error) {
        error->error = what;
        error->offset = int(qMin<qsizetype>(offset, std::numeric_limits<int>::max()));
    }
    return QJsonDocument();
}

// The document a run of the reader gives, or its error; offsets count from
// `text`, `begin` is where the reader started (after a byte order mark).
template <typename Stream>
QJsonDocument Outcome(const CheckPass<Stream>& pass, const char* text, const char* begin,
                      const char* end, QJsonParseError* error)
{
    const qsizetype skipped = begin - text;
    if (pass.result.IsError()) {
        if (pass.filter.valueError.error != QJsonParseError::NoError)
            return Failed(error, pass.filter.valueError.error,
                          skipped + pass.filter.valueErrorOffset);
        const auto offset = qsizetype(pass.result.Offset());
        const bool atEnd = begin + offset >= end;
        const bool afterMinus = offset > 0 && begin + offset <= end && begin[offset - 1] == '-';
        return Failed(error, ErrorFor(pass.result.Code(), atEnd, afterMinus), skipped + offset);
    }
    // Only white space may follow the value.
    const char* rest = begin + pass.stream.Tell();
    while (rest < end && IsJsonSpace(*rest))
        ++rest;
    if (rest < end)
        return Failed(error, QJsonParseError::GarbageAtEnd, rest - text);
    // Not an object: not a project, whatever else it is.
    if (!pass.filter.rootIsObject)
        return QJsonDocument();
    return QJsonDocument(pass.filter.root);
}

} // namespace

QJsonDocument ProjectJsonReader::Parse(const QByteArray& bytes, const QStringList& keptKeys,
                                       QJsonParseError* error)
{
    if (error) {
        error->error = QJsonParseError::NoError;
        error->offset = 0;
    }
    // Raw data may lack the NUL after its bytes that the stream needs: such
    // text is copied (a byte array of its own always has it).
    const QByteArray owned =
        bytes.capacity() < bytes.size() ? QByteArray(bytes.constData(), bytes.size()) : bytes;
    const char* const text = owned.constData();
    const char* const end = text + bytes.size();
    const char* const begin = bytes.startsWith("\xEF\xBB\xBF") ? text + 3 : text;
    {
        const CheckPass<ByteStream> pass(begin, end, keptKeys);
        if (pass.result.Code() != rapidjson::kParseErrorStringUnicodeSurrogateInvalid)
            return Outcome(pass, text, begin, end, error);
    }
    // Strings the platform's writer wrote with lone surrogates: once more,
    // the lone ones shown as replacement characters.
    const std::vector<size_t> lone = LoneSurrogateEscapes(begin, end);
    const CheckPass<LoneSurrogateStream> pass(begin, end, keptKeys, lone);
    return Outcome(pass, text, begin, end, error);
}
