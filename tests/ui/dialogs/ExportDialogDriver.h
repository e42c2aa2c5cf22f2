/*
 * Gives tests handles to the controls of an export dialog, looked up by placeholder, text, tool
 * tip, list entry or object name. The Driver keeps only the dialog pointer and searches again on
 * every call, so a result reflects the dialog as it is then. Most lookups return null when nothing
 * matches, and the test has to check for that. SetNumbering chains several of them to pick a
 * numbering through its pop-up.
 */
#pragma once

// Finding the export dialog's controls as a user sees them (by their texts).
// Its message boxes and file choosers are answered through the UiDialogs
// hooks (../controls/DialogAnswers.h).

#include "ui/controls/EnhancedComboBox.h"
#include "ui/controls/PopUpWidget.h"
#include "ui/dialogs/ExportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

#include <functional>

namespace exportdialog {

// The text must match exactly, including any "&" shortcut mark. The first match in child order
// wins, so T needs a text() method and the text should be unique in the dialog.
template <typename T>
T* ByText(QWidget* parent, const QString& text)
{
    for (T* w : parent->findChildren<T*>())
        if (w->text() == text)
            return w;
    return nullptr;
}

struct Driver
{
    // Not owned. It must be set before any lookup, since each one goes through it.
    ExportDialog* dialog = nullptr;

    QLineEdit* DirEdit() const { return ByPlaceholder(QStringLiteral("<default>")); }
    QLineEdit* NameEdit() const { return ByPlaceholder(QStringLiteral("output")); }
    QLineEdit* ByPlaceholder(const QString& text) const
    {
        for (QLineEdit* e : dialog->findChildren<QLineEdit*>())
            if (e->placeholderText() == text)
                return e;
        return nullptr;
    }
    EnhancedComboBox* Padding() const { return dialog->findChild<EnhancedComboBox*>(); }
    QComboBox* Format() const
    {
        // Told apart by content: the format list is the combo with an "mp4" entry. findText gives
        // -1 when there is none.
        for (QComboBox* c : dialog->findChildren<QComboBox*>())
            if (c->findText(QStringLiteral("mp4")) >= 0)
                return c;
        return nullptr;
    }
    QComboBox* DisplayType() const
    {
        for (QComboBox* c : dialog->findChildren<QComboBox*>())
            if (c->findText(QStringLiteral("Audio")) >= 0)
                return c;
        return nullptr;
    }
    // Width and height differ only by order: the first spin box in the dialog is the width, the
    // second the height. A spin box added before them would shift both. value() gives null when
    // the list is too short.
    QSpinBox* Width() const { return dialog->findChildren<QSpinBox*>().value(0); }
    QSpinBox* Height() const { return dialog->findChildren<QSpinBox*>().value(1); }
    QLabel* ResolvedPath() const { return dialog->findChild<QLabel*>(QStringLiteral("resolvedPath")); }
    QString Note() const { return dialog->findChild<QLabel*>(QStringLiteral("numberingNote"))->text(); }
    QCheckBox* Check(const char* text) const { return ByText<QCheckBox>(dialog, QString::fromLatin1(text)); }
    QRadioButton* Radio(const char* text) const { return ByText<QRadioButton>(dialog, QString::fromLatin1(text)); }
    QPushButton* Button(const char* text) const { return ByText<QPushButton>(dialog, QString::fromLatin1(text)); }
    QPushButton* ByToolTip(const char* text) const
    {
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->toolTip() == QLatin1String(text))
                return b;
        return nullptr;
    }
    QPlainTextEdit* Pane(int type) const { return dialog->GetOutputPane(type); }
    QString LastGeneralLine() const
    {
        // Splitting an empty text still gives one empty string, so last() has something to return.
        // A text that ends in a line break gives an empty last line.
        const QStringList lines = Pane(0)->toPlainText().split(QLatin1Char('\n'));
        return lines.last();
    }
    PopUpWidget* NumberingPopUp() const { return dialog->findChild<PopUpWidget*>(); }

    // Picks a numbering in the pop-up, as a user does.
    void SetNumbering(const char* radioText)
    {
        // The pop-up's entry is the last row of the padding combo, so it is found by count and not
        // by a fixed number.
        Padding()->setCurrentIndex(Padding()->count() - 1);
        QRadioButton* radio = ByText<QRadioButton>(NumberingPopUp(), QString::fromLatin1(radioText));
        // On failure QVERIFY returns from this function only, and the calling test carries on. It
        // also means the function has to return void.
        QVERIFY(radio);
        // click() acts like a user's click and emits clicked, which setChecked would not.
        radio->click();
    }
};

} // namespace exportdialog
