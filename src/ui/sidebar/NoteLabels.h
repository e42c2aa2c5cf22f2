#pragma once

class QLabel;

// The coloured header bar of a note card and of the note editor: the label's
// colour (an index into the note label table) as the label's Window colour
// in every colour group, or a plain label's Window colour for an index
// outside the table (-1: no label); the text in the application's text
// colour. GUI thread only.
void SetNoteLabelBackground(QLabel* label, int labelIndex);
