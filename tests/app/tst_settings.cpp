/*
 * Tests that load settings from INI files, check the values that come out, and save them again.
 * The settings are process-wide globals, so initTestCase snapshots them once and init puts them
 * back before each test function and data row. A typical test writes a small file, runs a load,
 * and compares the globals with expected values through their table rows. Tests of the whole
 * application path also set environment variables and use the app data folder, which init clears
 * too.
 */
#include "app/AppPaths.h"
#include "app/FileHelpers.h"
#include "app/Settings.h"
#include "app/SettingsFile.h"
#include "app/SettingsTable.h"

#include "SettingsValues.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

using settingstable::Overloaded;
using settingstable::ReadAs;
using settingstable::Rule;
using settingstable::SettingKey;

namespace {

using testsupport::RestoreSettings;
using testsupport::SettingRow;
using testsupport::SettingsSnapshot;
using testsupport::SettingValue;
using testsupport::SetSettingValue;

// Creates or replaces a file, making its parent folders first so that a name like "x/y.ini" works.
// A failing QVERIFY returns from this helper alone: the test is marked as failed, but its
// remaining lines still run.
void WriteText(const QString& path, const QByteArray& text)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A value different from the current one that validation keeps, so a save
// and load round trip shows every key.
QVariant ChangedValue(const SettingKey& row)
{
    // The key is worked into the text, list and blob values below, so two settings of the same
    // type get different contents and a mix-up between keys would show.
    const QString key = QLatin1String(row.key);
    auto number = [&](double current, double step) {
        // Both bounds are themselves accepted, so one of them is a valid value that differs from
        // the current one. With bounds 512 and 32768, a current 1024 becomes 32768, and a current
        // 32768 becomes 512.
        if (row.rule == Rule::Clamp || row.rule == Rule::ResetOutside)
            return current == row.hi ? row.lo : row.hi;
        // With an open range the upper bound is itself refused on load, as the "alpha one" row
        // shows for 1.0, so the lower bound is the one to use.
        if (row.rule == Rule::ResetOutsideOpen)
            return row.lo;
        // No range applies here, so a fixed step will do. The fractional steps, 0.25 and 0.5, are
        // exact in binary.
        return current + step;
    };
    // The row holds a pointer to the live setting, and the pointer's type picks the branch.
    // std::visit needs a branch for each type the row can hold, so a new type of setting has to be
    // added here before this compiles. The colour branch switches between alpha 78 and 90, so the
    // result differs even if the setting already has the same red, green and blue.
    return std::visit(
        Overloaded{
            [](bool* v) { return QVariant(!*v); },
            [](std::atomic<bool>* v) { return QVariant(!v->load()); },
            [&](int* v) {
                // A flag is stored as an int but loads as 0 or 1, so it is toggled. Adding 7 would
                // give a number that comes back as 1 and breaks the comparison.
                return row.read == ReadAs::Flag ? QVariant(1 - *v)
                                                : QVariant(int(number(*v, 7)));
            },
            [&](std::atomic<int>* v) { return QVariant(int(number(v->load(), 7))); },
            [](uint16_t* v) { return QVariant::fromValue(uint16_t(*v + 7)); },
            [&](float* v) { return QVariant(float(number(*v, 0.25))); },
            [&](double* v) {
                // Read in single precision: 23.976 comes back as the nearest float.
                return QVariant(row.read == ReadAs::Float ? double(23.976f) : number(*v, 0.5));
            },
            [&](QString* v) {
                // Export formats are checked against a fixed list on load, so free text would be
                // replaced. "wav" is in that list and is not the default "mp4".
                if (row.rule == Rule::ExportFormat)
                    return QVariant(QStringLiteral("wav"));
                // The added text holds characters with a meaning in INI files: an unquoted comma,
                // for instance, makes QSettings read a list instead of one string. The accented
                // letter checks the text encoding.
                return QVariant(*v + QStringLiteral("/x, y/@%1 \u00e9\"=;").arg(key));
            },
            [&](QStringList* v) {
                // The list keeps its full length because loading fills up to 16 entries and puts
                // built-in colours where none can be read. The new colour has digits only, so the
                // change to lower case on load cannot alter it.
                if (row.read == ReadAs::ColorPresets) {
                    QStringList presets = settingstable::BuiltInColorPresets();
                    presets[3] = QStringLiteral("#123456");
                    return QVariant(presets);
                }
                // QSettings writes a list with one item just like a plain string, so the loader
                // has to turn that string back into a list.
                if (key == QLatin1String("recentProjects")) // a one-item list
                    return QVariant(QStringList{QStringLiteral("/p/one.lmvs2")});
                // "a, b" contains the list separator and must stay one item. "@c" starts with the
                // character QSettings uses to mark encoded values, so it has to be escaped and
                // restored.
                return QVariant(*v + QStringList{QStringLiteral("a, b"), key, QStringLiteral("@c")});
            },
            [&](QByteArray* v) {
                // The length is given because the data starts with a zero byte, where a plain C
                // string would end. The 9 bytes are the eight written out plus the literal's
                // closing zero.
                return QVariant(*v + QByteArray("\0\x01\xff[x]=\n", 9) + key.toUtf8());
            },
            [](QPoint* v) { return QVariant(*v + QPoint(13, -7)); },
            [](QColor* v) { return QVariant(QColor(12, 34, 56, v->alpha() == 78 ? 90 : 78)); },
        },
        row.value);
}

QString KeyPath(const SettingKey& row)
{
    // Passing both texts in one arg call replaces them in a single pass, so a "%" in the first is
    // not taken for a placeholder.
    return QStringLiteral("%1/%2").arg(QLatin1String(row.group), QLatin1String(row.key));
}

} // namespace

// One object runs all the tests, so its members live across them. The entries of defaults are in
// the order of settingstable::SettingKeys(), which lets roundTripEveryKey compare the two by
// index.
class TestSettings : public QObject
{
    Q_OBJECT

    std::vector<QVariant> defaults;
    // Removed with its contents when the test object is destroyed, so single tests need not clean
    // up the files they place here.
    QTemporaryDir dir;

    // Not reset between tests, since a reset would hand out earlier names again.
    int fileCount = 0;

    // Qt keeps parsed INI files cached by path, size and time stamp, so every
    // file a test writes gets a name of its own.
    QString FilePath(const QString& name)
    {
        // Each call gives a new path, even for the same name: the first two calls with "a.ini" end
        // in "1-a.ini" and "2-a.ini". A test that needs a file twice must keep the returned
        // string.
        return dir.filePath(QStringLiteral("%1-%2").arg(++fileCount).arg(name));
    }

private slots:
    // Runs once, ahead of the first init, and so sees the settings before a test has loaded or
    // changed anything. A load placed before the snapshot would turn the loaded values into the
    // "defaults" of all later tests.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        defaults = SettingsSnapshot();
    }

    // Environment variables and files outlive a test function, so an override set by one data row
    // would leak into the next without this. With the app data folder gone,
    // noSettingsFileKeepsDefaults and saveAppSettingsCreatesConfigFolder can start from nothing.
    void init()
    {
        RestoreSettings(defaults);
        qunsetenv(FileHelpers::configOverrideEnvVarName);
        qunsetenv(FileHelpers::ffmpegOverrideEnvVarName);
        QDir(GetAppDataDirPath()).removeRecursively();
    }

    void defaultsAndConstants()
    {
        // Atomic settings are read with load() because an atomic cannot be copied into the
        // comparison.
        QCOMPARE(settings::cacheSize.load(), 1024);
        QCOMPARE(settings::consoleShowOnType, -1);
        QCOMPARE(settings::loopDelay, 0.5f);
        QCOMPARE(settings::volume.load(), 100);
        QCOMPARE(settings::hardwareRenderingEnabled.load(), true);
        QCOMPARE(settings::exportFileFormat, QStringLiteral("mp4"));
        QCOMPARE(settings::mayaCommandPort, uint16_t(20240));
        QCOMPARE(settings::mayaToolsPosition, QPoint(-1, -1));
        QCOMPARE(settings::annotationBackgroundColor, QColor(255, 255, 255, 0));
        QCOMPARE(settings::ghostedFramesNextTintColor, QColor(0, 255, 0, 255));
        QCOMPARE(settings::scrubFrameIntervalAlt, 5);
        QCOMPARE(settings::imageSequenceThreadCount.load(), 4);
        QCOMPARE(settings::appVersion, QStringLiteral("1.7.2"));
        QCOMPARE(settings::exportFileFormats,
                 (QStringList{"mp4", "mov", "png", "jpg", "wav"}));
        QCOMPARE(settings::noteLabelColors.at(3).name(), QStringLiteral("#ae2e24"));
        // The tool tables hold pointers to the settings, so their order matters: entry 6 has to
        // lead to the rectangle size. The opacity check below compares addresses, which proves
        // that the table refers to the live setting and not to a copy.
        QCOMPARE(*settings::annotationToolSizes[6], settings::rectangleSize);
        QCOMPARE(settings::annotationToolOpacities[1], &settings::laserPointerOpacity);
        QVERIFY(!settings::qtRuntimeVersion.isEmpty());
    }

    // Without a settings file nothing is read: not the override file, not the
    // ffmpeg path, no colour presets, and no folder appears.
    void noSettingsFileKeepsDefaults()
    {
        // Both overrides are set up validly, so the unchanged values below show that they were
        // skipped, not that there was nothing to read.
        const QString overridePath = FilePath("override-nofile.ini");
        WriteText(overridePath, "[preferences]\ncacheSize=4096\n");
        qputenv(FileHelpers::configOverrideEnvVarName, overridePath.toUtf8());
        qputenv(FileHelpers::ffmpegOverrideEnvVarName, "/opt/ffmpeg/bin/ffmpeg");

        LoadAppSettings();

        QCOMPARE(settings::cacheSize.load(), 1024);
        QVERIFY(settings::ffmpegExePath.isEmpty());
        QVERIFY(!settings::ffmpegPathFromEnvironment);
        // The built-in presets are filled in by loading a file, so without one the list stays
        // empty. colorPresetsStartBuiltIn covers the other case.
        QVERIFY(settings::annotationColorPresets.isEmpty());
        QVERIFY(!QFileInfo::exists(GetAppDataDirPath()));
    }

    // Each row puts one stored text through a load. Some settings move a bad value to the nearest
    // bound, others replace it with a fixed value, and a few take it as it is, so a row pins down
    // the rule for its key as well as the number.
    void validationOnLoad_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QVariant>("expected");
        const QString p = QStringLiteral("preferences");
        QTest::newRow("cache low") << p << "cacheSize" << "100" << QVariant(512);
        QTest::newRow("cache high") << p << "cacheSize" << "40000" << QVariant(32768);
        // Text that is not a number counts as 0 and is then raised to the lower bound 512. It does
        // not leave the default of 1024 in place.
        QTest::newRow("cache text") << p << "cacheSize" << "abc" << QVariant(512);
        QTest::newRow("cache in range") << p << "cacheSize" << "2048" << QVariant(2048);
        QTest::newRow("preset") << p << "h264Preset" << "9" << QVariant(3);
        QTest::newRow("quality") << p << "h264Quality" << "7" << QVariant(1);
        QTest::newRow("quality kept") << p << "h264Quality" << "0" << QVariant(0);
        // The replacement for a bad value need not be the default: this setting starts at 5, but a
        // stored 0 turns into 20.
        QTest::newRow("scrub alt") << p << "scrubFrameIntervalAlt" << "0" << QVariant(20);
        QTest::newRow("scrub shift") << p << "scrubFrameIntervalShift" << "201" << QVariant(50);
        QTest::newRow("format case") << p << "exportFileFormat" << "MP4" << QVariant("mp4");
        QTest::newRow("format wav") << p << "exportFileFormat" << "wav" << QVariant("wav");
        QTest::newRow("confirm") << p << "confirmOnClose" << "3" << QVariant(1);
        QTest::newRow("frame rate") << p << "defaultImageSequenceFrameRate" << "0.5" << QVariant(1.0);
        // The number is read in single precision, so the expected value is the float nearest to
        // 23.976 widened to double. The double 23.976 itself would not be equal.
        QTest::newRow("frame rate float") << p << "defaultImageSequenceFrameRate" << "23.976"
                                          << QVariant(double(23.976f));
        QTest::newRow("offset") << p << "defaultTimeControlFrameOffset" << "-4" << QVariant(0);
        QTest::newRow("catch-up") << p << "annotationIdleCatchupDuration" << "10" << QVariant(50);
        QTest::newRow("text box") << p << "annotationTextBoxHeightScaler" << "3" << QVariant(1.0f);
        QTest::newRow("smoothing") << p << "annotationMouseSmoothingFactor" << "0" << QVariant(1.0f);
        QTest::newRow("padding") << p << "exportImagePadding" << "7" << QVariant(4);
        QTest::newRow("width") << p << "exportGlobalWidth" << "10" << QVariant(120);
        QTest::newRow("audio buffer") << p << "audioOutputBufferSize" << "1e9" << QVariant(10000);
        // This port is cut to 16 bits without a range check: 70000 - 65536 = 4464. fromValue keeps
        // the 16-bit type, where the plain QVariant constructor would make it an int.
        QTest::newRow("maya port wraps") << p << "mayaCommandPort" << "70000"
                                         << QVariant::fromValue(uint16_t(4464));
        // A flag loads as 0 or 1: a number other than 0 gives 1, and the word "false" gives 0 in
        // upper case too.
        QTest::newRow("force overwrite flag") << p << "exportForceOverwrite" << "5" << QVariant(1);
        QTest::newRow("force overwrite text") << p << "exportForceOverwrite" << "FALSE" << QVariant(0);
        // Loading does not limit this setting, so 7 has to come through unchanged.
        QTest::newRow("surface buffers not at load") << p << "surfaceBufferCountOverride" << "7"
                                                     << QVariant(7);
        // Unlike mayaCommandPort, this port does not wrap: both 70000 and 0 are replaced by 18186,
        // while 8080 stays.
        QTest::newRow("port high") << p << "clientApiPort" << "70000" << QVariant(18186);
        QTest::newRow("port zero") << p << "clientApiPort" << "0" << QVariant(18186);
        QTest::newRow("port kept") << p << "clientApiPort" << "8080" << QVariant(8080);
        // The upper end of this range is open: 1.0 itself is replaced by 0.5, while 0.99 is kept.
        QTest::newRow("alpha one") << "menu" << "lastViewerAlpha" << "1.0" << QVariant(0.5f);
        QTest::newRow("alpha below") << "menu" << "lastViewerAlpha" << "-0.1" << QVariant(0.5f);
        QTest::newRow("alpha kept") << "menu" << "lastViewerAlpha" << "0.99" << QVariant(0.99f);
        QTest::newRow("volume high") << "menu" << "volume" << "200" << QVariant(150);
        QTest::newRow("volume low") << "menu" << "volume" << "-5" << QVariant(0);
        QTest::newRow("volume kept") << "menu" << "volume" << "120" << QVariant(120);
        QTest::newRow("loop delay") << "menu" << "loopDelay" << "20" << QVariant(10.0f);
        // NaN compares false with every number, so a plain pair of "below" and "above" tests would
        // let it through. It has to end at 0.1 instead.
        QTest::newRow("loop delay nan") << "menu" << "loopDelay" << "nan" << QVariant(0.1f);
        QTest::newRow("loop state raw") << "menu" << "loopState" << "9" << QVariant(9);
        QTest::newRow("bool text") << "main" << "sideBarVisible" << "FALSE" << QVariant(false);
        QTest::newRow("bool zero") << "main" << "sideBarLeft" << "0" << QVariant(false);
        // A stored bool is false for "0" and for "false" in either case. Other words count as
        // true, so "yes" works, though not because it is recognised.
        QTest::newRow("bool other") << "main" << "notesVisible" << "yes" << QVariant(true);
        QTest::newRow("rows") << "overlay" << "viewerOverlayGridRows" << "1" << QVariant(2);
        QTest::newRow("opacity") << "overlay" << "viewerOverlayImageOpacity" << "101" << QVariant(100);
        // A position out of range goes back to 0, whereas the opacity in the row above stops at
        // its limit of 100.
        QTest::newRow("image top") << "overlay" << "viewerOverlayImageTop" << "5000" << QVariant(0);
        QTest::newRow("hud") << "hud" << "hudPosition" << "4" << QVariant(0);
        QTest::newRow("ghosts raw") << "annotations" << "numGhostedFramesPrev" << "99" << QVariant(99);
        QTest::newRow("colour text") << "overlay" << "viewerOverlayLineColor" << "#ff0000"
                                     << QVariant(QColor(255, 0, 0));
        // A colour that cannot be read becomes an invalid QColor and does not keep the default. In
        // the same way, the unreadable point below becomes (0, 0) and not its default of (-1, -1).
        QTest::newRow("colour bad") << "overlay" << "viewerOverlayLineColor" << "nope"
                                    << QVariant(QColor());
        QTest::newRow("point bad") << "preferences" << "mayaToolsPosition" << "x"
                                   << QVariant(QPoint(0, 0));
    }

    void validationOnLoad()
    {
        QFETCH(QString, group);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QVariant, expected);
        const QString path = FilePath("validation.ini");
        // The file holds just this one key, so no other entry can affect the result. The group has
        // to be the one the loader looks in, since a key under another group would be treated as
        // missing.
        WriteText(path, QStringLiteral("[%1]\n%2=%3\n").arg(group, key, stored).toUtf8());

        LoadSettingsFile(path, QString(), QString());

        QCOMPARE(SettingValue(SettingRow(key)), expected);
    }

    // A key missing from the file keeps the value from before the load, except
    // the three path keys, which fall back to empty.
    void missingKeys()
    {
        // 4096 is neither the default nor a bound, so finding it afterwards proves that the load
        // left it alone and did not reset it.
        settings::cacheSize = 4096;
        settings::tempDirPath = QStringLiteral("/before");
        settings::defaultSourceRootDirPath = QStringLiteral("/root");
        const QString path = FilePath("missing.ini");
        WriteText(path, "[main]\nversion=1\n");

        LoadSettingsFile(path, QString(), QString());

        QCOMPARE(settings::cacheSize.load(), 4096);
        QVERIFY(settings::tempDirPath.isEmpty());
        QCOMPARE(settings::defaultSourceRootDirPath, QStringLiteral("/root"));
        QVERIFY(!settings::volumeControlHidden);
    }

    // Loading copies hideVolumeControl into volumeControlHidden. Changing the setting later leaves
    // the copy as it is, so the control does not appear or vanish while the program runs.
    void hideVolumeControlActsAtNextStart()
    {
        const QString path = FilePath("volume.ini");
        WriteText(path, "[preferences]\nhideVolumeControl=true\n");
        LoadSettingsFile(path, QString(), QString());
        QVERIFY(settings::volumeControlHidden);
        settings::hideVolumeControl = false;
        QVERIFY(settings::volumeControlHidden);
    }

    void colorPresets()
    {
        // The file lists 17 entries for 16 places. The second is stored in lower case, "red"
        // becomes "#ff0000", twelve times "#010203" fill places 4 to 15, and the last colour is
        // dropped.
        const QString path = FilePath("presets.ini");
        WriteText(path, "[annotations]\nannotationColorPresets=#112233, #AABBCC, notacolour, "
                        "red, #010203, #010203, #010203, #010203, #010203, #010203, #010203, "
                        "#010203, #010203, #010203, #010203, #010203, #999999\n");

        LoadSettingsFile(path, QString(), QString());

        // Starting from the built-in list leaves place 2 at its built-in colour, which is what the
        // unreadable "notacolour" must yield. Skipping that entry would shift all later colours by
        // one.
        QStringList expected = settingstable::BuiltInColorPresets();
        expected[0] = "#112233";
        expected[1] = "#aabbcc";
        expected[3] = "#ff0000";
        for (int i = 4; i < 16; ++i)
            expected[i] = "#010203";
        QCOMPARE(settings::annotationColorPresets, expected);
    }

    void colorPresetsStartBuiltIn()
    {
        const QString path = FilePath("nopresets.ini");
        WriteText(path, "[annotations]\n");
        LoadSettingsFile(path, QString(), QString());
        QCOMPARE(settings::annotationColorPresets.size(), 16);
        QCOMPARE(settings::annotationColorPresets.first(), QStringLiteral("#ff0000"));
        QCOMPARE(settings::annotationColorPresets.at(7), QStringLiteral("#000000"));
        QCOMPARE(settings::annotationColorPresets.last(), QStringLiteral("#ffffff"));
    }

    // The rows fix the order of the sources: the settings file first, then the ffmpeg path from
    // the environment, then the override file. A later source replaces what an earlier one set.
    void overrides_data()
    {
        QTest::addColumn<QByteArray>("settingsText");
        QTest::addColumn<QByteArray>("overrideText"); // empty: no override file
        QTest::addColumn<QByteArray>("ffmpegEnv");
        QTest::addColumn<QString>("ffmpegPath");
        QTest::addColumn<bool>("fromEnvironment");
        QTest::addColumn<int>("cacheSize");
        QTest::addColumn<QString>("tempDirPath");

        const QByteArray file = "[preferences]\nffmpegExePath=/usr/bin/ffmpeg\ntempDirPath=/t\n";
        QTest::newRow("settings only") << file << QByteArray() << QByteArray() << "/usr/bin/ffmpeg"
                                       << false << 1024 << "/t";
        QTest::newRow("environment wins") << file << QByteArray() << QByteArray("/opt/ff")
                                          << "/opt/ff" << true << 1024 << "/t";
        // An override file resets the path keys it does not mention, so the ffmpeg path ends up
        // empty even though the environment supplied one. The flag still says that the environment
        // was used.
        QTest::newRow("override without path keys empties them")
            << file << QByteArray("[preferences]\ncacheSize=2048\n") << QByteArray("/opt/ff")
            << "" << true << 2048 << "";
        QTest::newRow("override path beats environment")
            << file << QByteArray("[preferences]\nffmpegExePath=/o/ff\ntempDirPath=/o/t\n")
            << QByteArray("/opt/ff") << "/o/ff" << true << 1024 << "/o/t";
        // 100000 is limited to 32768, so override values pass through the same checks as the
        // settings file. The other keys are there to be ignored, and hudVisible is tried under two
        // groups.
        QTest::newRow("override validated")
            << file
            << QByteArray("[preferences]\ncacheSize=100000\nhudVisible=true\nresizeToFit=true\n"
                          "[hud]\nhudVisible=true\n[menu]\nvolume=3\n")
            << QByteArray() << "" << false << 32768 << "";
    }

    void overrides()
    {
        QFETCH(QByteArray, settingsText);
        QFETCH(QByteArray, overrideText);
        QFETCH(QByteArray, ffmpegEnv);
        // LoadAppSettings finds its file by itself, so the text has to go to the real settings
        // path and not to a name from FilePath.
        const QString settingsPath = GetSettingsFilePath();
        WriteText(settingsPath, settingsText);
        // The variable is set only when the row has override text. Otherwise it stays unset, as
        // init left it.
        if (!overrideText.isEmpty()) {
            const QString overridePath = FilePath("override.ini");
            WriteText(overridePath, overrideText);
            qputenv(FileHelpers::configOverrideEnvVarName, overridePath.toUtf8());
        }
        if (!ffmpegEnv.isEmpty())
            qputenv(FileHelpers::ffmpegOverrideEnvVarName, ffmpegEnv);

        LoadAppSettings();

        QTEST(settings::ffmpegExePath, "ffmpegPath");
        QTEST(settings::ffmpegPathFromEnvironment, "fromEnvironment");
        QTEST(settings::cacheSize.load(), "cacheSize");
        QTEST(settings::tempDirPath, "tempDirPath");
        // Keys outside the override set are never taken from the override file.
        QVERIFY(!settings::hudVisible);
        QVERIFY(!settings::resizeToFit);
        QCOMPARE(settings::volume.load(), 100);
    }

    void missingOverrideFileIsIgnored()
    {
        const QString path = FilePath("plain.ini");
        WriteText(path, "[preferences]\ncacheSize=777\n");
        // The override path is given, but no file was written there. 777 lies inside the valid
        // range, so the load does not alter it either.
        LoadSettingsFile(path, FilePath("does-not-exist.ini"), QString());
        QCOMPARE(settings::cacheSize.load(), 777);
    }

    // Every key survives a save and a load unchanged, including texts with
    // INI syntax, binary blobs, one-item lists and single-precision numbers.
    void roundTripEveryKey()
    {
        const auto rows = settingstable::SettingKeys();
        for (const SettingKey& row : rows)
            SetSettingValue(row, ChangedValue(row));
        // The snapshot is taken from the settings themselves, so later comparisons use each value
        // as it was really stored.
        const std::vector<QVariant> changed = SettingsSnapshot();
        // A value equal to its default would pass the final check even if its key were never saved
        // or loaded, so this is ruled out first.
        for (size_t i = 0; i < rows.size(); ++i)
            QVERIFY2(changed[i] != defaults[i], rows[i].key);

        // The folder in this path does not exist yet, so the save has to create it.
        const QString path = FilePath("roundtrip/settings.ini");
        QVERIFY(SaveSettingsFile(path));
        // Without this reset the settings would still hold the changed values, and the load would
        // prove nothing.
        RestoreSettings(defaults);
        LoadSettingsFile(path, QString(), QString());

        for (size_t i = 0; i < rows.size(); ++i)
            QVERIFY2(SettingValue(rows[i]) == changed[i],
                     qPrintable(QStringLiteral("%1: %2 != %3")
                                    .arg(KeyPath(rows[i]), SettingValue(rows[i]).toString(),
                                         changed[i].toString())));
    }

    void savedEmptyListReadsBackEmpty()
    {
        const QString path = FilePath("emptylist.ini");
        settings::sideBarOrder.clear();
        QVERIFY(SaveSettingsFile(path));
        // A key missing from the file keeps its old value, so this entry would survive if the
        // empty list were not written or not recognised.
        settings::sideBarOrder = QStringList{"stale"};
        LoadSettingsFile(path, QString(), QString());
        QVERIFY(settings::sideBarOrder.isEmpty());
    }

    // A save writes version 1 and the values, and keeps what else the file
    // holds.
    void saveKeepsOtherContent()
    {
        const QString path = FilePath("other.ini");
        WriteText(path, "[main]\nversion=7\nsomethingElse=kept\n[foreign]\nkey=value\n");
        settings::cacheSize = 2048;

        QVERIFY(SaveSettingsFile(path));

        // Reads the file through plain QSettings, so the check does not depend on the loader
        // agreeing with the saver.
        const QSettings file(path, QSettings::IniFormat);
        QCOMPARE(file.value("main/version").toInt(), 1);
        QCOMPARE(file.value("main/somethingElse").toString(), QStringLiteral("kept"));
        QCOMPARE(file.value("foreign/key").toString(), QStringLiteral("value"));
        QCOMPARE(file.value("preferences/cacheSize").toInt(), 2048);
        // The 16-bit port must be written as plain digits and not in the encoded form QSettings
        // uses for types it has no text for. The flag below is likewise written as "0", not
        // "false".
        QCOMPARE(file.value("preferences/mayaCommandPort").toString(), QStringLiteral("20240"));
        QCOMPARE(file.value("preferences/exportForceOverwrite").toString(), QStringLiteral("0"));
    }

    void saveAppSettingsCreatesConfigFolder()
    {
        // Makes sure the folder is really absent, since otherwise the save would have nothing to
        // create.
        QVERIFY(!QFileInfo::exists(GetConfigDirPath()));
        QVERIFY(SaveAppSettings());
        QVERIFY(QFileInfo(GetSettingsFilePath()).isFile());
    }

    // A save that cannot write is logged, returns false and changes nothing:
    // neither the values nor what is on disk.
    void failedSaveIsLogged()
    {
        const QString blocker = FilePath("blocker");
        WriteText(blocker, "not a folder");
        testsupport::LogCapture log;
        settings::cacheSize = 4096;

        // Three failures at different stages: a file stands where a folder is needed, an existing
        // folder refuses new files, and the path is empty. The last returns false without a
        // message, hence two logged errors and not three.
        QVERIFY(!SaveSettingsFile(blocker + "/config/settings.ini")); // folder cannot exist
        QVERIFY(!SaveSettingsFile("/proc/self/settings.ini"));       // file cannot be made
        QVERIFY(!SaveSettingsFile(QString()));                        // nothing to do

        // Runs pending events before counting, so messages that were queued are included.
        QCoreApplication::processEvents();
        QCOMPARE(log.errors.size(), 2);
        for (const QString& error : log.errors)
            QVERIFY2(error.startsWith("Failed to "), qPrintable(error));
        QCOMPARE(settings::cacheSize.load(), 4096);
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("not a folder"));
    }

    void failedReplaceKeepsTheFile()
    {
        // A folder where the file should be: nothing may be written over it.
        const QString path = FilePath("isafolder.ini");
        // The inner folder makes the target a non-empty folder, and finding it afterwards shows
        // that the save did not clear the way for itself.
        QVERIFY(QDir().mkpath(path + "/inside"));
        testsupport::LogCapture log;
        QVERIFY(!SaveSettingsFile(path));
        QCoreApplication::processEvents();
        QVERIFY(log.HasErrorContaining("Failed to "));
        QVERIFY(QFileInfo(path + "/inside").isDir());
    }

    // Garbage in the settings file loads into validated values and a later
    // save still writes a readable file.
    void hostileFile()
    {
        // The length is given so that the data can include a zero byte. The section header is not
        // closed, and the lines after it are malformed in different ways.
        QByteArray junk("[preferences\ncacheSize==\x01\x02\xff\n[[[\n=\n@Variant(\x00\x00)\n", 44);
        // The byte 0xFE never occurs in valid UTF-8, so this long line cannot be decoded as text.
        junk += QByteArray(4096, '\xfe');
        junk += "\n[menu]\nvolume=99999999999999999999\nloopDelay=inf\n"
                "[overlay]\nviewerOverlayLineColor=@Variant(\\0\\0\\0\\x43)\n";
        const QString path = FilePath("hostile.ini");
        WriteText(path, junk);

        LoadSettingsFile(path, QString(), QString());

        // What a parser makes of the broken lines is not fixed, so only the range is checked. An
        // infinite loop delay has one right answer, the upper bound of 10.
        QVERIFY(settings::cacheSize >= 512 && settings::cacheSize <= 32768);
        QVERIFY(settings::volume >= 0 && settings::volume <= 150);
        QCOMPARE(settings::loopDelay, 10.0f);
        QVERIFY(SaveSettingsFile(path));
        const QSettings file(path, QSettings::IniFormat);
        QCOMPARE(file.value("main/version").toInt(), 1);
    }
};

// Runs with a core application object and no window system, which is enough for the colour and
// point values used here. The .moc file is included because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
