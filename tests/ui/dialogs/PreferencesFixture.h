#pragma once

#include "app/AppPaths.h"
#include "app/KeyBindingManager.h"
#include "ui/dialogs/PreferencesDialog.h"

#include "../controls/DialogAnswers.h"
#include "SettingsValues.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

// A preferences dialog over a real key-binding manager, with the settings
// variables put back and the settings and bindings files removed when it
// goes. Widgets are found by their object names.
struct PreferencesFixture
{
    std::vector<QVariant> savedSettings = testsupport::SettingsSnapshot();
    std::unique_ptr<KeyBindingManager> manager = std::make_unique<KeyBindingManager>();
    std::unique_ptr<PreferencesDialog> dialog;

    PreferencesFixture()
    {
        QFile::remove(GetSettingsFilePath());
        QFile::remove(GetBindingsFilePath());
    }
    ~PreferencesFixture()
    {
        dialog.reset();
        testsupport::RestoreSettings(savedSettings);
        QFile::remove(GetSettingsFilePath());
        QFile::remove(GetBindingsFilePath());
    }

    PreferencesDialog* Dialog()
    {
        if (!dialog)
            dialog = std::make_unique<PreferencesDialog>(QString(), manager.get());
        return dialog.get();
    }
    // Shows the dialog (which loads it), hiding it first when it is visible.
    PreferencesDialog* Show()
    {
        Dialog()->hide();
        dialog->show();
        return dialog.get();
    }
    template <class W = QWidget> W* Find(const char* objectName)
    {
        W* widget = Dialog()->findChild<W*>(QLatin1String(objectName));
        if (!widget)
            qFatal("no widget %s", objectName);
        return widget;
    }
    void Ok() { Find<QAbstractButton>("okButton")->click(); }
    void Cancel() { Find<QAbstractButton>("cancelButton")->click(); }
};

// What a control shows, as a variant: checked state, number, text or the
// combo's current text.
inline QVariant ControlValue(QWidget* widget)
{
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->isChecked();
    if (auto* spin = qobject_cast<QSpinBox*>(widget))
        return spin->value();
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(widget))
        return spin->value();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentText();
    return {};
}
