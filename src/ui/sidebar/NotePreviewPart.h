#pragma once

#include <QString>

// The leading part of a note that a card's preview lays out. A card shows
// at most a few lines, but the text engine takes time that grows with the
// square of an unbroken word's length and far faster with a table's size, so
// the preview never hands it more than it could show:
// - whole lines up to a budget of characters (a first line longer than the
//   budget is cut, at a space when there is one in its second half);
// - of a table, the header, the delimiter row and the first few rows, each
//   with its first few columns.
// What is left out or cut makes the part "cut": the preview then ends with
// its link in any case.
//
// Plain text work; any thread.
struct NotePreviewPart
{
    QString text;          // the part to lay out
    bool cut = false;      // something of the note was left out or shortened
    bool lastWhole = true; // the part's last paragraph is a whole one of the note

    static constexpr int kTableRows = 3;    // body rows kept of a table
    static constexpr int kTableColumns = 8; // columns kept of every table row

    static NotePreviewPart Of(const QString& markdown, qsizetype budget);
    // Whether any table of the note has more cells (rows with the header,
    // times columns) than the given count.
    static bool HasTableOver(const QString& markdown, qsizetype cells);
};
