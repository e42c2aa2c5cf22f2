// The Keyboard page of the preferences: moving, removing and restoring
// shortcuts in the working copy, fixed commands, Cancel and the commit at OK.
#include "PreferencesFixture.h"

#include "app/KeyBinding.h"

#include <QAction>
#include <QListWidget>
#include <QMessageBox>

namespace {

// Drives the Keyboard page through its widgets: a command is picked in the list, a key is typed
// into the capture field, and Assign, Remove or Restore is clicked. The results are read at two
// levels, the page's combo for the working copy and the KeyBindingManager for what OK has
// committed. The Editor helper wraps the widget lookups, while each test owns a fresh
// PreferencesFixture. Edits need a selected command first, and the manager is expected to change
// only after Ok().
const QString kPause = QStringLiteral("Pause");                  // "K"
const QString kLoopDelay = QStringLiteral("Toggle Loop Delay");  // no shortcut
const int kPauseId = 33;
const int kLoopDelayId = 45;
const int kApplicationDelId = 180; // fixed, "Del"

// Holds only a reference to the fixture and looks widgets up by object name on each call, so it
// stays usable across Cancel and a second Show, but must not outlive the fixture.
struct Editor
{
    PreferencesFixture& f;

    // The title has to match exactly one item. A failed QCOMPARE returns from this helper only, so
    // the calling test runs on with the failure recorded.
    void Select(const QString& title)
    {
        auto* list = f.Find<QListWidget>("keyboardCommandListWdg");
        const auto items = list->findItems(title, Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        list->setCurrentItem(items.first());
    }
    // The selected command's shortcuts as the combo lists them.
    QStringList Shown()
    {
        // A command without a shortcut is listed as one empty entry, so the tests expect a list
        // holding an empty string and not an empty list.
        auto* combo = f.Find<QComboBox>("assignedShortcutCmb");
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts.append(combo->itemText(i));
        return texts;
    }
    // Leaves the given command selected, so a test has to call Select again before it goes on
    // editing another one.
    QStringList ShownFor(const QString& title)
    {
        Select(title);
        return Shown();
    }
    // Only fills the capture field; nothing is assigned until the Assign button is clicked.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(f.Find("pressShortcutKeysLE"), key, modifiers);
    }
    // Empty when no command holds the typed shortcut, otherwise the holder's title, or a fixed
    // text for permanent ones.
    QString UsedBy() { return f.Find<QLineEdit>("shortcutCurrentlyUsedByLE")->text(); }
    QAbstractButton* Assign() { return f.Find<QAbstractButton>("assignShortcutBtn"); }
    void Click(const char* button) { QTest::mouseClick(f.Find(button), Qt::LeftButton); }
};

// Copies the lists in the manager's binding order, so two snapshots compare position by position
// and a later commit can't alter the earlier one.
QList<QList<QKeySequence>> ManagerShortcuts(const KeyBindingManager& manager)
{
    QList<QList<QKeySequence>> all;
    for (const KeyBinding* binding : manager.GetBindings())
        all.append(binding->shortcuts);
    return all;
}

} // namespace

class TestKeyBindingEditor : public QObject
{
    Q_OBJECT

private slots:
    void assignMovesShortcut()
    {
        PreferencesFixture f;
        f.Show();
        Editor e{f};

        // A command holding only the empty entry ends with one entry.
        e.Select(kLoopDelay);
        QCOMPARE(e.Shown(), QStringList{QString()});
        e.Press(Qt::Key_K, Qt::ShiftModifier);
        QCOMPARE(f.Find<QLineEdit>("pressShortcutKeysLE")->text(), QStringLiteral("Shift+K"));
        // Shift+K is free at this point; the same key names a holder further down, once it has
        // been assigned.
        QVERIFY(e.UsedBy().isEmpty());
        e.Click("assignShortcutBtn");
        QCOMPARE(e.Shown(), QStringList{"Shift+K"});
        QVERIFY(f.Find<QLineEdit>("pressShortcutKeysLE")->text().isEmpty());

        // Assigning a held shortcut moves it; the donor shows an empty entry.
        e.Select(kPause);
        e.Press(Qt::Key_K, Qt::ShiftModifier);
        QCOMPARE(e.UsedBy(), kLoopDelay);
        e.Click("assignShortcutBtn");
        // The moved shortcut goes after the existing one and becomes the current entry, which the
        // next check confirms.
        QCOMPARE(e.Shown(), (QStringList{"K", "Shift+K"}));
        QCOMPARE(f.Find<QComboBox>("assignedShortcutCmb")->currentText(), QStringLiteral("Shift+K"));
        QCOMPARE(e.ShownFor(kLoopDelay), QStringList{QString()});

        // Remove takes the selected shortcut away.
        e.Select(kPause);
        // Index 0 is K and index 1 is Shift+K, so choosing the entry explicitly makes K the one
        // that is removed.
        f.Find<QComboBox>("assignedShortcutCmb")->setCurrentIndex(0);
        e.Click("removeShortcutBtn");
        QCOMPARE(e.Shown(), QStringList{"Shift+K"});
        // The manager has not changed before OK.
        QCOMPARE(f.manager->GetShortcut(kPauseId), QKeySequence(QStringLiteral("K")));
    }

    void fixedShortcutIsPermanent()
    {
        PreferencesFixture f;
        f.Show();
        Editor e{f};
        e.Select(kLoopDelay);
        e.Press(Qt::Key_Escape);
        QCOMPARE(e.UsedBy(), QStringLiteral("Application (Permanent)"));
        QVERIFY(!e.Assign()->isEnabled());
        // A disabled button ignores the mouse, so the command must still show just its empty
        // entry.
        e.Click("assignShortcutBtn");
        QCOMPARE(e.Shown(), QStringList{QString()});

        // Another shortcut enables Assign again.
        e.Press(Qt::Key_K);
        // K belongs to another command, but that one is not permanent, so the shortcut may be
        // taken over and Assign is enabled.
        QCOMPARE(e.UsedBy(), kPause);
        QVERIFY(e.Assign()->isEnabled());
        e.Press(Qt::Key_K, Qt::ShiftModifier);
        QVERIFY(e.UsedBy().isEmpty());
        QVERIFY(e.Assign()->isEnabled());
    }

    // A command sharing a fixed command's shortcut gives it up; the fixed
    // command keeps it through the edit and the commit.
    void removingSharedShortcutKeepsFixedOne()
    {
        PreferencesFixture f;
        // Both commands hold Del before the dialog is shown, so the page starts from the shared
        // state that the check below reads.
        for (KeyBinding* binding : f.manager->GetBindings()) {
            if (binding->id == kLoopDelayId)
                binding->shortcuts = {QKeySequence(Qt::Key_Delete)};
        }
        // An attached action lets the test see the shortcut arrive where it takes effect, not only
        // in the manager's own list.
        QAction fixedAction;
        f.manager->SetAction(kApplicationDelId, &fixedAction);
        f.Show();
        Editor e{f};
        e.Select(kLoopDelay);
        QCOMPARE(e.Shown(), QStringList{"Del"});
        e.Click("removeShortcutBtn");
        QCOMPARE(e.Shown(), QStringList{QString()});
        e.Press(Qt::Key_Delete);
        // After the removal, typing Del still finds a holder: the fixed command has kept its entry
        // in the working copy.
        QCOMPARE(e.UsedBy(), QStringLiteral("Application (Permanent)"));

        f.Ok();
        QCOMPARE(f.manager->GetShortcut(kApplicationDelId), QKeySequence(Qt::Key_Delete));
        QCOMPARE(fixedAction.shortcuts(), QList<QKeySequence>{QKeySequence(Qt::Key_Delete)});
        QVERIFY(f.manager->GetShortcut(kLoopDelayId).isEmpty());
    }

    void removeOnEmptyEntryChangesNothing()
    {
        PreferencesFixture f;
        // Taken before the dialog is shown, as the reference for a commit that must leave every
        // binding as it was.
        const auto before = ManagerShortcuts(*f.manager);
        f.Show();
        Editor e{f};
        e.Select(kLoopDelay);
        e.Click("removeShortcutBtn");
        QCOMPARE(e.Shown(), QStringList{QString()});
        QCOMPARE(e.ShownFor(kPause), QStringList{"K"});
        f.Ok();
        QCOMPARE(ManagerShortcuts(*f.manager), before);
    }

    void restoreDefaults()
    {
        PreferencesFixture f;
        f.Show();
        Editor e{f};
        e.Select(kPause);
        e.Press(Qt::Key_K, Qt::ShiftModifier);
        e.Click("assignShortcutBtn");
        QCOMPARE(e.Shown(), (QStringList{"K", "Shift+K"}));

        // The first click is answered with No. The asked list keeps growing over both clicks,
        // which is why its size is 1 here and 2 after the second.
        testsupport::MessageBoxAnswers boxes({QMessageBox::No});
        e.Click("restoreDefaultsBtn");
        QCOMPARE(boxes.asked.size(), 1);
        QCOMPARE(boxes.asked[0].title, QStringLiteral("Lumivane Vessa"));
        QCOMPARE(boxes.asked[0].text,
                 QStringLiteral("Keyboard mappings will reset to their default values. Continue?"));
        QCOMPARE(boxes.asked[0].buttons, QMessageBox::Yes | QMessageBox::No);
        // No must leave the working copy alone, including the edit that has not been committed.
        QCOMPARE(e.Shown(), (QStringList{"K", "Shift+K"}));

        boxes.answers = {QMessageBox::Yes};
        e.Click("restoreDefaultsBtn");
        QCOMPARE(boxes.asked.size(), 2);
        // Yes drops the added Shift+K and leaves the default K.
        QCOMPARE(e.Shown(), QStringList{"K"});
    }

    // The working copy outlives a Cancel; OK commits it and writes the file.
    void cancelKeepsEditsAndOkCommits()
    {
        PreferencesFixture f;
        f.Show();
        Editor e{f};
        e.Select(kLoopDelay);
        e.Press(Qt::Key_K, Qt::ShiftModifier);
        e.Click("assignShortcutBtn");
        f.Cancel();
        QVERIFY(f.manager->GetShortcut(kLoopDelayId).isEmpty());
        // Checked before OK so that the file found later can only come from that commit.
        QVERIFY(!QFile::exists(GetBindingsFilePath()));

        f.Show();
        QCOMPARE(e.ShownFor(kLoopDelay), QStringList{"Shift+K"});
        f.Ok();
        QCOMPARE(f.manager->GetShortcut(kLoopDelayId), QKeySequence(QStringLiteral("Shift+K")));
        QVERIFY(QFile::exists(GetBindingsFilePath()));

        // A second manager has none of the first one's state, so Shift+K can reach it only through
        // the file written at OK.
        KeyBindingManager fresh;
        QAction loopDelay;
        QAction escape;
        // Attached before loading, so the checks on the actions show that loading passes the
        // shortcuts on to actions already registered.
        fresh.SetAction(kLoopDelayId, &loopDelay);
        fresh.SetAction(179, &escape);
        fresh.LoadUserBindings();
        QCOMPARE(loopDelay.shortcut(), QKeySequence(QStringLiteral("Shift+K")));
        // The fixed shortcuts, Escape and Del, have to survive the loading of a user's file too.
        QCOMPARE(escape.shortcut(), QKeySequence(Qt::Key_Escape));
        QCOMPARE(fresh.GetShortcut(kApplicationDelId), QKeySequence(Qt::Key_Delete));
    }
};

QTEST_MAIN(TestKeyBindingEditor)
#include "tst_keybindingeditor.moc"
