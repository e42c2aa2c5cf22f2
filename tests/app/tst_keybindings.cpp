/*
 * Takes a KeyBindingManager from its default shortcuts through attached actions, the user's file,
 * edits and saving. SetAction links an id to an action; the shortcuts reach the actions when
 * ApplyBindings, LoadUserBindings or UpdateBindings runs, and a shortcut claimed twice then stays
 * with the earlier binding. The file tests write the file first, then load it and compare the
 * binding's list, the action's list or both, because the two can differ for a fixed binding.
 * LogCapture has to exist before the call whose messages are checked.
 */
#include "app/AppPaths.h"
#include "app/KeyBindingManager.h"

#include "TestSupport.h"

#include <QAction>
#include <QFile>
#include <QSettings>
#include <QtTest>

#include <memory>

// The command table, conflicts settled on the real table of 180 bindings,
// and the bindings file (each test runs with its own HOME, so the file lies
// in a fresh configuration folder).

namespace {

// Portable text is spelled the same on every platform, so the literals in the tests do not depend
// on the system or its language.
QKeySequence K(const char* portable)
{
    return QKeySequence::fromString(QLatin1String(portable), QKeySequence::PortableText);
}

// An empty sequence becomes an empty string and keeps its place. Once joined, however, an empty
// list and a list of one empty sequence look the same.
QStringList Texts(const QList<QKeySequence>& sequences)
{
    QStringList texts;
    for (const QKeySequence& s : sequences)
        texts.append(s.toString(QKeySequence::PortableText));
    return texts;
}

// The result points at the manager's own entry and must not be used after the manager is gone. An
// unknown name gives null, so callers that dereference the result at once must pass a name from
// the table.
const KeyBinding* Find(const KeyBindingManager& manager, const QString& name)
{
    for (const KeyBinding* b : manager.GetBindings()) {
        if (b->name == name)
            return b;
    }
    return nullptr;
}

// The manager with an action attached to every binding (owned by the fixture).
struct Attached
{
    // Declared first and so destroyed last: the actions are already gone when the manager's
    // destructor runs.
    KeyBindingManager manager;
    // Each action is allocated on its own, so the address given to the manager stays valid while
    // the vector grows.
    std::vector<std::unique_ptr<QAction>> actions;

    Attached()
    {
        for (const KeyBinding* b : manager.GetBindings()) {
            actions.push_back(std::make_unique<QAction>());
            manager.SetAction(b->id, actions.back().get());
        }
    }
    QAction* ActionOf(const QString& name) const { return Find(manager, name)->action; }
};

// The extra text goes in front, so that userBindings always lands under [user_bindings], the
// section that is loaded. Its lines have the form name=shortcut, shortcut.
void WriteBindingsFile(const QByteArray& userBindings, const QByteArray& extra = {})
{
    const QString path = GetBindingsFilePath();
    QVERIFY(!path.isEmpty());
    QVERIFY(MakeDirPath(GetConfigDirPath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(extra + "[user_bindings]\n" + userBindings);
    // Closing writes out the text first; a write after the time is set would replace the time
    // again.
    file.close();
    // QSettings caches files by time stamp and size; make each rewrite new.
    static int generation = 0;
    // Setting the time needs an open file, and ReadWrite opens it without emptying it, as
    // WriteOnly would.
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The first call stamps the file one second ahead of the clock, the second call two seconds,
    // so even two quick rewrites of equal size differ.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(++generation), QFileDevice::FileModificationTime));
}

// A file that cannot be opened reads as empty, so a save that produced no file shows up as missing
// lines.
QByteArray ReadBindingsFile()
{
    QFile file(GetBindingsFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestKeyBindings : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, so one row's file does not
    // reach the next. noFileKeepsDefaults depends on it.
    void cleanup() { QFile::remove(GetBindingsFilePath()); }

    void tableShape()
    {
        KeyBindingManager manager;
        const QList<KeyBinding*>& bindings = manager.GetBindings();
        QCOMPARE(bindings.size(), 180);

        QList<int> expectedOrder;
        const auto span = [&](int first, int last) {
            for (int id = first; id <= last; ++id)
                expectedOrder.append(id);
        };
        // The spans hold each id from 1 to 180 once, but not in rising order: 80 and 81 follow 92,
        // 149 comes before 148, and 117 to 119 follow 170.
        span(1, 79), span(82, 92), span(80, 81), span(93, 116), span(120, 147), span(149, 149), span(148, 148);
        span(150, 170), span(117, 119), span(171, 180);
        QList<int> order;
        QSet<QString> names;
        for (const KeyBinding* b : bindings) {
            order.append(b->id);
            names.insert(b->name);
            QVERIFY(!b->action);
            QCOMPARE(b->shortcuts, b->defaultShortcuts);
            // Even an empty sequence counts as an entry, so a command without a key can be
            // enabled; only an empty list means disabled.
            QCOMPARE(b->enabled, !b->defaultShortcuts.isEmpty());
            for (const QKeySequence& s : b->defaultShortcuts) {
                // Every written default names real keys.
                for (int i = 0; i < s.count(); ++i)
                    QVERIFY2(s[i].key() != Qt::Key_unknown, qPrintable(b->name));
            }
        }
        QCOMPARE(order, expectedOrder);
        QCOMPARE(names.size(), 180);
        // The ids just outside the table give an empty shortcut.
        QVERIFY(manager.GetShortcut(0).isEmpty());
        QVERIFY(manager.GetShortcut(181).isEmpty());
    }

    void rows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QList<QKeySequence>>("defaults");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<bool>("enabled");

        // One empty sequence means that the command has no key yet but can be given one. The
        // disabled rows use an empty list instead.
        const QList<QKeySequence> none{QKeySequence()};
        // Standard keys vary by platform, so the expected value is built from the same standard
        // key and not from fixed text.
        QTest::newRow("standard open") << "importFile" << 1 << "Import File"
                                       << QList<QKeySequence>{QKeySequence(QKeySequence::Open)} << false << true;
        QTest::newRow("standard redo") << "redo" << 18 << "Redo"
                                       << QList<QKeySequence>{QKeySequence(QKeySequence::Redo)} << false << true;
        QTest::newRow("no default") << "importFolder" << 3 << "Import Folder" << none << false << true;
        QTest::newRow("export") << "exportToFile" << 9 << "Export to File" << QList<QKeySequence>{K("Ctrl+E")} << false
                                << true;
        QTest::newRow("disabled save source") << "saveSourceAs" << 10 << "Save Source As" << QList<QKeySequence>{}
                                              << false << false;
        QTest::newRow("disabled replace") << "replaceSource" << 11 << "Replace Source" << QList<QKeySequence>{}
                                          << false << false;
        QTest::newRow("disabled show") << "showInFolder" << 14 << "Show in Folder" << QList<QKeySequence>{} << false
                                       << false;
        QTest::newRow("meta") << "openRecentProject" << 6 << "Open Recent Project"
                              << QList<QKeySequence>{K("Ctrl+Meta+Shift+O")} << false << true;
        QTest::newRow("comma") << "showPreferences" << 28 << "Show Preferences" << QList<QKeySequence>{K("Ctrl+,")}
                               << false << true;
        QTest::newRow("semicolon") << "toggleLoopOnStepScrub" << 47 << "Toggle Loop on Step/Scrub"
                                   << QList<QKeySequence>{K("Ctrl+Shift+;")} << false << true;
        QTest::newRow("two speeds") << "increasePlaybackSpeed" << 56 << "Increase Playback Speed"
                                    << QList<QKeySequence>{K("+"), K("=")} << false << true;
        QTest::newRow("minus") << "decreasePlaybackSpeed" << 57 << "Decrease Playback Speed"
                               << QList<QKeySequence>{QKeySequence(Qt::Key_Minus)} << false << true;
        QTest::newRow("title as written") << "annotationsOffDuringPlayback" << 67 << "Annoations Off During Playback"
                                          << none << false << true;
        QTest::newRow("title as written 2") << "annotationsOff" << 68 << "Annoatations Off" << none << false << true;
        QTest::newRow("two zooms") << "zoomIn" << 102 << "Zoom In"
                                   << QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Plus),
                                                          QKeySequence(Qt::CTRL | Qt::Key_Equal)} << false << true;
        QTest::newRow("backslash") << "resetPanZoom" << 109 << "Reset Pan/Zoom"
                                   << QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Backslash)} << false << true;
        QTest::newRow("three modifiers") << "resetFlipRotate" << 114 << "Reset Flip/Rotate"
                                         << QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_X)}
                                         << false << true;
        QTest::newRow("fixed without key") << "removeEmptyBookmarks" << 120 << "Remove Empty Bookmarks" << none << true
                                           << true;
        QTest::newRow("bracket") << "previousRangeBookmark" << 128 << "Previous Range Bookmark"
                                 << QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_BracketLeft)} << false << true;
        QTest::newRow("notes") << "toggleNotes" << 149 << "Toggle Notes" << QList<QKeySequence>{K("Ctrl+Shift+B")}
                               << false << true;
        QTest::newRow("paste annotation") << "pasteAnnotation" << 119 << "Paste Annotation"
                                          << QList<QKeySequence>{K("Shift+V")} << false << true;
        // Both application rows have the same title, so in a conflict warning only the key in
        // brackets tells them apart.
        QTest::newRow("esc") << "applicationEsc" << 179 << "Application"
                             << QList<QKeySequence>{QKeySequence(Qt::Key_Escape)} << true << true;
        QTest::newRow("del") << "applicationDel" << 180 << "Application"
                             << QList<QKeySequence>{QKeySequence(Qt::Key_Delete)} << true << true;
    }

    void rows()
    {
        QFETCH(QString, name);
        QFETCH(int, id);
        QFETCH(QString, title);
        QFETCH(QList<QKeySequence>, defaults);
        QFETCH(bool, fixed);
        QFETCH(bool, enabled);
        KeyBindingManager manager;
        const KeyBinding* b = Find(manager, name);
        QVERIFY(b);
        QCOMPARE(b->id, id);
        QCOMPARE(b->title, title);
        // Compared as text so that a failure prints readable key names.
        QCOMPARE(Texts(b->defaultShortcuts), Texts(defaults));
        QCOMPARE(b->defaultShortcuts.size(), defaults.size());
        QCOMPARE(b->shortcuts, b->defaultShortcuts);
        QCOMPARE(b->fixed, fixed);
        QCOMPARE(b->enabled, enabled);
    }

    // The defaults claim no shortcut twice, and every action gets its defaults.
    void defaultsApplyWithoutConflict()
    {
        testsupport::LogCapture log;
        Attached all;
        all.manager.ApplyBindings();
        QVERIFY2(log.warnings.isEmpty(), qPrintable(log.warnings.join(u'\n')));
        for (const KeyBinding* b : all.manager.GetBindings())
            QCOMPARE(b->action->shortcuts(), b->defaultShortcuts);
        // Id 29 has Space as its key. Id 3 holds only an empty sequence, so its title gets no
        // brackets.
        QCOMPARE(all.manager.GetTitleWithShortcut(29, QStringLiteral("Play")), QStringLiteral("Play (Space)"));
        QCOMPARE(all.manager.GetTitleWithShortcut(3, QStringLiteral("Import")), QStringLiteral("Import"));
        QCOMPARE(all.manager.GetShortcut(102), QKeySequence(Qt::CTRL | Qt::Key_Plus));
    }

    void loadUserBindings_data()
    {
        QTest::addColumn<QByteArray>("userBindings");
        QTest::addColumn<QStringList>("checks"); // "name=shortcut|shortcut" on the binding after loading
        QTest::addColumn<QStringList>("actionChecks"); // "name=..." on the binding's action
        QTest::addColumn<QStringList>("warnings");

        // playPause (29) comes before toggleBookmark (115) and keeps Space. The loser's binding
        // changes along with its action, so a later save records the loss.
        QTest::newRow("loser of a conflict")
            << QByteArray("toggleBookmark=Space\n") << QStringList{"toggleBookmark=", "playPause=Space"}
            << QStringList{"toggleBookmark=", "playPause=Space"}
            << QStringList{"Duplicate hotkey detected: Toggle Bookmark (Space)"};
        // The file changes only playPause, and toggleBookmark loses its default F to it. A default
        // has no priority over a user's choice or the other way round; the order decides.
        QTest::newRow("earlier wins though changed first")
            << QByteArray("playPause=F\n") << QStringList{"playPause=F", "toggleBookmark="}
            << QStringList{"playPause=F", "toggleBookmark="}
            << QStringList{"Duplicate hotkey detected: Toggle Bookmark (F)"};
        // The fixed binding keeps Esc in its own list while its action goes without.
        QTest::newRow("fixed loses on its action only")
            << QByteArray("playPause=Esc\n") << QStringList{"applicationEsc=Esc"}
            << QStringList{"playPause=Esc", "applicationEsc="}
            << QStringList{"Duplicate hotkey detected: Application (Esc)"};
        // Only the contested key is taken away. Space belongs to playPause, so Ctrl+J stays.
        QTest::newRow("loses one of two")
            << QByteArray("nextBookmark=Ctrl+J, Space\n") << QStringList{"nextBookmark=Ctrl+J"}
            << QStringList{"nextBookmark=Ctrl+J"}
            << QStringList{"Duplicate hotkey detected: Next Bookmark (Space)"};
        // UndefinedKey stands for the command's defaults and replaces whatever was read before it.
        // Here Ctrl+J follows and is added behind Ctrl+Shift+H; in the next row it comes first and
        // is dropped.
        QTest::newRow("defaults then more") << QByteArray("goToFrame=UndefinedKey, Ctrl+J\n")
                                            << QStringList{"goToFrame=Ctrl+Shift+H|Ctrl+J"} << QStringList{}
                                            << QStringList{};
        QTest::newRow("defaults replace") << QByteArray("goToFrame=Ctrl+J, UndefinedKey\n")
                                          << QStringList{"goToFrame=Ctrl+Shift+H"} << QStringList{} << QStringList{};
        // A name with an empty value clears the default, while a name missing from the file leaves
        // it, as exportToFile in the next row shows.
        QTest::newRow("empty value") << QByteArray("exportToFile=\n") << QStringList{"exportToFile="}
                                     << QStringList{"exportToFile="} << QStringList{};
        // Ctrl+J appears four times without a warning because none of these lines takes effect:
        // one name is unknown, one command is disabled and two are fixed.
        QTest::newRow("absent and unknown keys")
            << QByteArray("noSuchCommand=Ctrl+J\nsaveSourceAs=Ctrl+J\napplicationDel=Ctrl+J\n"
                          "removeEmptyBookmarks=Ctrl+J\n")
            << QStringList{"exportToFile=Ctrl+E", "saveSourceAs=", "applicationDel=Del", "removeEmptyBookmarks="}
            << QStringList{"applicationDel=Del", "saveSourceAs="} << QStringList{};
        // The quotes keep the comma in the key from splitting the list. showPreferences is cleared
        // because it comes before zoomIn and would otherwise keep its default Ctrl+, for itself.
        QTest::newRow("quoted comma") << QByteArray("zoomIn=\"Ctrl+,\", F12\nshowPreferences=\n")
                                      << QStringList{"zoomIn=Ctrl+,|F12", "showPreferences="} << QStringList{}
                                      << QStringList{};
    }

    void loadUserBindings()
    {
        QFETCH(QByteArray, userBindings);
        QFETCH(QStringList, checks);
        QFETCH(QStringList, actionChecks);
        QFETCH(QStringList, warnings);
        WriteBindingsFile(userBindings);
        testsupport::LogCapture log;
        Attached all;
        // Loading also applies the bindings, so the actions can be checked without a call to
        // ApplyBindings.
        all.manager.LoadUserBindings();
        QCOMPARE(log.warnings, warnings);
        for (const QString& check : checks) {
            const QString name = check.section(u'=', 0, 0);
            // Everything behind the first equals sign is taken, so an expected key that is an
            // equals sign itself would stay whole.
            const QString expected = check.section(u'=', 1);
            QCOMPARE(Texts(Find(all.manager, name)->shortcuts).join(u'|'), expected);
        }
        for (const QString& check : actionChecks) {
            const QString name = check.section(u'=', 0, 0);
            QCOMPARE(Texts(all.ActionOf(name)->shortcuts()).join(u'|'), check.section(u'=', 1));
        }
    }

    void damagedShortcutIsDropped()
    {
        WriteBindingsFile("resetRange=Ctrl+Bogus\n");
        testsupport::LogCapture log;
        KeyBindingManager manager;
        manager.LoadUserBindings();
        // The entry is reported once and left out. As the value holds nothing else, the command
        // ends up without a shortcut.
        QCOMPARE(log.errors.size(), 1);
        QVERIFY(log.errors.first().startsWith(QStringLiteral("Failed to read shortcut")));
        QVERIFY(manager.GetShortcut(21).isEmpty());
    }

    // A conflict's loss is saved; what is saved loads back the same; other
    // content of the file stays; no fixed or disabled binding is written.
    void saveRoundTrip()
    {
        // Space already belongs to playPause, so loading turns this line into a loss. The other
        // section stands for content that saving must leave alone.
        WriteBindingsFile("toggleBookmark=Space\n", "[other]\nkeep=1\n");
        Attached first;
        first.manager.LoadUserBindings();
        // Find gives read-only access, so a copy is edited and handed to UpdateBindings, which
        // passes the new keys to the action at once.
        KeyBinding edited = *Find(first.manager, QStringLiteral("showPreferences"));
        // The empty sequence in the middle reaches the action unchanged but is left out of the
        // file.
        edited.shortcuts = {K("Ctrl+,"), QKeySequence(), K("Alt+P")};
        first.manager.UpdateBindings({edited});
        QCOMPARE(first.ActionOf(QStringLiteral("showPreferences"))->shortcuts(), edited.shortcuts);
        first.manager.SaveUserBindings();

        const QByteArray text = ReadBindingsFile();
        const QList<QByteArray> lines = text.split('\n');
        // Empty values are written as well. Without the line for toggleBookmark, the next load
        // would bring back its default F. Keys with a comma or an equals sign are quoted.
        for (const char* line : {"[main]", "version=1", "keep=1", "toggleBookmark=", "importFolder=",
                                 "openProject=Ctrl+Shift+O", "showPreferences=\"Ctrl+,\", Alt+P",
                                 "increasePlaybackSpeed=+, \"=\""})
            QVERIFY2(lines.contains(QByteArray(line)), line);
        // The line break in front ties the match to the start of a line, so a longer name with the
        // same ending does not count.
        for (const char* key : {"saveSourceAs", "applicationEsc", "applicationDel", "removeEmptyBookmarks"})
            QVERIFY2(!text.contains(QByteArray("\n") + key + '='), key);

        testsupport::LogCapture log;
        KeyBindingManager second;
        second.LoadUserBindings();
        for (qsizetype i = 0; i < second.GetBindings().size(); ++i) {
            const KeyBinding* a = first.manager.GetBindings().at(i);
            // Builds the list that loading should give. showPreferences shrinks from three entries
            // to two, because the empty one was not saved. An enabled command with nothing left
            // loads as one empty sequence, and a disabled one keeps its empty list.
            QList<QKeySequence> expected = a->shortcuts;
            expected.removeAll(QKeySequence());
            if (expected.isEmpty() && a->enabled)
                expected.append(QKeySequence());
            QCOMPARE(second.GetBindings().at(i)->shortcuts, expected);
        }
        QVERIFY(log.warnings.isEmpty()); // no action attached: nothing is applied

        // A file without the version loads the same.
        QSettings file(GetBindingsFilePath(), QSettings::IniFormat);
        // Removing the group takes the version line with it, and sync writes the change out before
        // the third manager reads the file.
        file.remove(QStringLiteral("main"));
        file.sync();
        KeyBindingManager third;
        third.LoadUserBindings();
        QCOMPARE(third.GetShortcut(28), K("Ctrl+,"));
        QVERIFY(third.GetShortcut(115).isEmpty());
    }

    void noFileKeepsDefaults()
    {
        Attached all;
        all.manager.LoadUserBindings();
        // Even without a file, loading applies the defaults to the actions.
        QCOMPARE(all.ActionOf(QStringLiteral("playPause"))->shortcuts(), QList<QKeySequence>{K("Space")});
        QCOMPARE(all.manager.GetShortcut(9), K("Ctrl+E"));
    }

    // A binding without an action is not applied, and its shortcut can go to
    // a later binding.
    void unattachedBindingFreesItsShortcut()
    {
        WriteBindingsFile("toggleBookmark=Space\n");
        testsupport::LogCapture log;
        KeyBindingManager manager;
        QAction bookmark;
        // Id 0 belongs to no binding, so this call must have no effect on the action.
        manager.SetAction(0, &bookmark);
        // playPause has no action here, so its Space claims nothing and toggleBookmark can take
        // it.
        manager.SetAction(115, &bookmark);
        manager.LoadUserBindings();
        QVERIFY(log.warnings.isEmpty());
        QCOMPARE(bookmark.shortcuts(), QList<QKeySequence>{K("Space")});
        QCOMPARE(manager.GetTitleWithShortcut(115, QStringLiteral("Bookmark")), QStringLiteral("Bookmark (Space)"));
    }

    // Undo moves between the project's and the annotations' actions.
    void movingAnActionBetweenCommands()
    {
        KeyBindingManager manager;
        QAction projectUndo;
        QAction annotationUndo;
        manager.SetAction(17, &projectUndo);
        manager.ApplyBindings();
        QCOMPARE(projectUndo.shortcut(), QKeySequence(QKeySequence::Undo));
        manager.SetAction(17, &annotationUndo);
        manager.ApplyBindings();
        QCOMPARE(annotationUndo.shortcut(), QKeySequence(QKeySequence::Undo));
        // The replaced action must give up its keys. If both actions kept the undo key, Qt would
        // treat it as ambiguous and trigger neither.
        QVERIFY(projectUndo.shortcuts().isEmpty());
        manager.SetAction(17, nullptr);
        manager.ApplyBindings(); // nothing attached: nothing touched
    }

    void titleUsesFirstShortcutOnly()
    {
        KeyBindingManager manager;
        KeyBinding edited = *Find(manager, QStringLiteral("goToFrame"));
        // With an empty first entry no key is shown, although Ctrl+J follows. An unknown id such
        // as 500 also returns the title alone.
        edited.shortcuts = {QKeySequence(), K("Ctrl+J")};
        manager.UpdateBindings({edited});
        QCOMPARE(manager.GetTitleWithShortcut(22, QStringLiteral("Go")), QStringLiteral("Go"));
        QCOMPARE(manager.GetTitleWithShortcut(500, QStringLiteral("Go")), QStringLiteral("Go"));
    }
};

// QAction works with the GUI application object that this macro creates.
QTEST_MAIN(TestKeyBindings)
#include "tst_keybindings.moc"
