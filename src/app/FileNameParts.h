#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Small pure helpers over file names, shared by the file helpers and the
// source-path code. They look at text only, never at the file system, so a
// folder scan can call them for every entry cheaply. Callable from any thread.
namespace filenameparts {

// The file name: the text after the last "/" (the whole text without one).
inline QStringView FileName(QStringView path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The extension: the text after the last "." of the file name, empty when
// the name has no ".".
inline QStringView Suffix(QStringView path)
{
    const QStringView name = FileName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QStringView() : name.mid(dot + 1);
}

// The complete base name: the file name without its last "." and extension.
inline QStringView CompleteBaseName(QStringView path)
{
    const QStringView name = FileName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

// Length of the longest run of trailing decimal-digit characters (any
// character of the Unicode decimal-digit category).
inline qsizetype TrailingDigitCount(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && text.at(text.size() - 1 - n).isDigit())
        ++n;
    return n;
}

// The value of a frame-number field: ASCII digits only (no sign, no blank,
// no other script's digits), at least one, fitting a non-negative 32-bit int.
// Keeping this strict means a number written back as plain decimal always
// names the same file again.
inline std::optional<int> ParseFrameDigits(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        value = value * 10 + (u - u'0');
        if (value > 2147483647)
            return std::nullopt;
    }
    return static_cast<int>(value);
}

} // namespace filenameparts
