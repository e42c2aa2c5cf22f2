#pragma once

#include <QTextEdit>

// The text area under every view of a note (the editor and the card's
// preview). Notes come from project files, CSV files and the client API, so
// their Markdown may name any path as an image: "/dev/zero" would be read
// until memory runs out and a FIFO would block the GUI thread. Resources are
// therefore never loaded: every request gets a transparent 1 x 1 image. Both
// a null QVariant and a null image would let Qt read the file itself.
//
// GUI thread only.
class NoteTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit NoteTextEdit(QWidget* parent = nullptr);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};
