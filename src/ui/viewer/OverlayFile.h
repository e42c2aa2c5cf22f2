#pragma once

#include "ui/controls/OverlayComposition.h"

#include <QColor>
#include <QString>

#include <array>

// Overlay files: one custom composition per INI file ("%1.overlay" in the
// overlay folder) with the groups "main", "composition" and "image". Both
// functions work on UiGlobals::customOverlayComposition. GUI thread only; each
// call opens, reads or writes and closes the file within the call.
// The seven drawable elements of a composition, in file order, with their
// key prefix and record fields (shared by the file format and the editor).
struct OverlayElement
{
    const char* prefix; // "bd", "sa", "ct", "gd", "pg", "ds", "ds_gd"
    bool OverlayComposition::* enabled;
    QColor OverlayComposition::* color;
    int OverlayComposition::* opacity;
    int OverlayComposition::* style;
};
const std::array<OverlayElement, 7>& OverlayElements();

namespace UiGlobals {

// Writes every key of the record to path, creating its folder when missing.
// The file is written to a temporary file beside it and renamed over the old
// one, so readers see the old or the new file, never half of one. Returns
// false, logging a "Failed to ..." error, when nothing could be written; the
// old file (if any) is then untouched.
bool WriteCustomOverlayFile(const QString& path);

// Reads the file into the record: false with the record unchanged when path
// is empty, names no file, or the file cannot be read. Missing keys take the
// file format's defaults; a value outside what the editor can produce is
// clamped and a colour that does not parse takes the default, each with a
// warning naming the file and key; a style outside 1..2 becomes 1.
bool ReadCustomOverlayFile(const QString& path);

} // namespace UiGlobals
