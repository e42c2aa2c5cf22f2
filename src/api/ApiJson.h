#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <limits>

// JSON helpers of the client API.

// The request text as a JSON object; an empty object for text that is not
// JSON or whose top level is not an object.
QJsonObject ParseJsonObject(const QString& text);

// A string value from UTF-8 text; null gives the empty string.
QJsonValue MakeJsonString(const char* text);

// A 64-bit result limited to the int range (frame arithmetic on client values).
constexpr int ClampToInt(qint64 value)
{
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}
