#include "app/Settings.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QtTest>

// The fonts need the application object (the platform supplies them).
class TestSettingsFonts : public QObject
{
    Q_OBJECT

private slots:
    void systemFonts()
    {
        settings::InitFonts();
        QCOMPARE(settings::fixedFont, QFontDatabase::systemFont(QFontDatabase::FixedFont));
        QCOMPARE(settings::timeControlFont, settings::fixedFont);
        QCOMPARE(settings::generalFont, QFontDatabase::systemFont(QFontDatabase::GeneralFont));
        QCOMPARE(settings::noteFont, settings::generalFont);
    }

    // A family the system lacks ("Menlo" on Linux) falls back to the system's
    // fixed-pitch or general font; an installed family is used as it is.
    void resolveFont()
    {
        const QString fixedFamily = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        const QString generalFamily =
            QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        const QString missing = QStringLiteral("No Such Family 7f3a");
        QVERIFY(!QFontDatabase::hasFamily(missing));

        QCOMPARE(settings::ResolveFont(missing, true).family(), fixedFamily);
        QCOMPARE(settings::ResolveFont(missing, false).family(), generalFamily);
        QCOMPARE(settings::ResolveFont(QString(), true, 13).pointSizeF(), 13.0);

        const QStringList families = QFontDatabase::families();
        if (families.isEmpty())
            QSKIP("no fonts installed");
        const QFont installed = settings::ResolveFont(families.first(), true, 12);
        QCOMPARE(installed.family(), families.first());
        QCOMPARE(installed.pointSizeF(), 12.0);
    }
};

QTEST_MAIN(TestSettingsFonts)
#include "tst_settingsfonts.moc"
