#pragma once

#include <QString>

// One row of an audio-track menu: a stream of the primary source's first
// file. Menus show the label followed by " - [detail]" when the detail is
// not empty, and the detail alone when the stream has no language label.
struct AudioTrackEntry
{
    int index = 0;   // audio stream index within the source's first file
    QString label;   // the stream's language name
    QString detail;  // the stream's title, or "Track N" when it has none
    bool current = false; // the source's selected audio stream

    QString MenuText() const
    {
        if (label.isEmpty())
            return detail;
        return detail.isEmpty() ? label : QStringLiteral("%1 - [%2]").arg(label, detail);
    }
};
