#pragma once

#include "app/SettingsTable.h"

#include <QList>

#include <vector>

class QAbstractButton;
class QWidget;
struct PreferencesForm;

// The one table the preferences load from and store to: each row ties a
// control of the form to the settings variable it edits and says how the
// value converts. Loading walks the rows in order (pages General, Project,
// Annotation, Export, Network, Advanced) and never writes a setting; storing
// walks them again at OK.
namespace preferencestable {

enum class Conversion {
    Bool,           // check or radio button on exactly when true
    InvertedBool,   // on exactly when false
    Flag,           // int: on when non-zero; stored as 1 or 0
    Int,            // spin box, copied both ways (out of range: the box clamps)
    Double,         // double spin box, copied both ways
    TruncatedFloat, // spin box of a float holding a whole number: truncated, stored back as float
    Percent,        // spin box of a float fraction: rounded to a whole percent, stored / 100
    Text,           // line edit, copied both ways
    TempDir,        // the temp-folder line edit: placeholder is the default folder; stored through SetTempDirPath
    ComboText,      // combo: the item with the text when there is one; stored as the current text
    Choice,         // radio buttons standing for the values 0, 1, ...; see choices
};

struct ControlRow
{
    QWidget* control = nullptr; // unused for Choice
    settingstable::ValueRef value;
    Conversion conversion = Conversion::Int;
    // Choice: the button of each value, in value order. A value without a
    // button turns fallback's button on; no button on stores fallback.
    QList<QAbstractButton*> choices = {};
    int fallback = 0;
};

// The rows of the form's controls, in loading order.
std::vector<ControlRow> Rows(const PreferencesForm& ui);

void Load(const ControlRow& row);
void Store(const ControlRow& row);

} // namespace preferencestable
