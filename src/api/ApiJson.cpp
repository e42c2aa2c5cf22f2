/*
 * Turns request text into JSON objects and C strings into JSON values, replacing unusable input
 * with empty results, not errors.
 */
#include "api/ApiJson.h"

#include <QJsonDocument>

QJsonObject ParseJsonObject(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (document.isNull() || !document.isObject())
        return {};
    return document.object();
}

QJsonValue MakeJsonString(const char* text)
{
    return QJsonValue(text ? QString::fromUtf8(text) : QString());
}
