#pragma once

#include <QWidget>

class QLabel;
class QSpinBox;

// The content of the go-to-frame pop-up: a label with the allowed range and a
// spin box without arrows. Return reports the number and closes the pop-up
// window it sits in; Escape closes it without a report (the pop-up's own
// handling). The spin box refuses digits past the maximum as they are typed,
// and Return on a number below the minimum, an empty field or a lone "-"
// reports the number shown before.
//
// GUI thread only.
class GoToFrameWidget : public QWidget
{
    Q_OBJECT

public:
    explicit GoToFrameWidget(QWidget* parent = nullptr);

    void SetFrame(int frame);
    void SetFrameRange(int minimum, int maximum);
    QSpinBox* SpinBox() const { return spinBox; }
    QLabel* Label() const { return label; }

signals:
    void FrameChanged(int frame);

public slots:
    void SubmitFrame();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* label;
    QSpinBox* spinBox;
};
