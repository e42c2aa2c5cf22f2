#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;

// A small modal prompt for one integer: a label, a spin box, "Ok" and
// "Cancel". The caller runs exec() and reads GetValue after an accepted
// result. GUI thread only.
class IntInputDialog : public QDialog
{
    Q_OBJECT

public:
    IntInputDialog(const QString& title, const QString& labelText, QWidget* parent = nullptr);

    void SetLabelText(const QString& text);
    void SetValue(int value);
    int GetValue() const;
    void SetMinimum(int minimum);
    void SetMaximum(int maximum);

    QSpinBox* GetSpinBox() const { return spinBox; }
    QPushButton* GetOkButton() const { return okButton; }
    QPushButton* GetCancelButton() const { return cancelButton; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* label = nullptr;
    QSpinBox* spinBox = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};
