#pragma once

#include <QLabel>

// A one-line label for long plain texts such as paths: text() stays the
// whole text, and when the label is narrower than that it shows the text
// elided in the middle, so both its start and its end (a file name) stay
// in sight.
//
// GUI thread only.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    // What the label shows at its current width.
    QString ShownText() const;
    bool IsElided() const { return ShownText() != text(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
