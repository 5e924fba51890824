#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/macos_list_tile.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// What a platform gives in its dark appearance: a dark window with light text.
QPalette systemPalette(Brightness brightness)
{
    QPalette palette;
    const bool dark = brightness == Brightness::dark;
    palette.setColor(QPalette::Window, dark ? QColor(0x20, 0x20, 0x20) : QColor(0xEF, 0xEF, 0xEF));
    palette.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor(Qt::black));
    palette.setColor(QPalette::Base, dark ? QColor(0x10, 0x10, 0x10) : QColor(Qt::white));
    palette.setColor(QPalette::Text, dark ? QColor(Qt::white) : QColor(Qt::black));
    return palette;
}

QColor pixel(QWidget *widget, QPoint at)
{
    return widget->grab().toImage().pixelColor(at);
}

} // namespace

class TestMacosTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setPalette(systemPalette(Brightness::light));
        MacosTheme::instance().install();
        QCOMPARE(MacosTheme::instance().brightness(), Brightness::light);
    }

    void cleanup()
    {
        MacosTheme::instance().setBrightnessOverride(std::nullopt);
        QApplication::setPalette(systemPalette(Brightness::light));
        QTRY_COMPARE(MacosTheme::instance().brightness(), Brightness::light);
    }

    // The system switches to dark while a window is open: the window, its children and
    // windows opened later take the dark theme without a restart, and back again.
    void systemPaletteChangeSwitchesOpenWindows()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new QLineEdit;
        auto *tile = new MacosListTile(new QWidget);
        tile->setSelected(true);
        layout->addWidget(field);
        layout->addWidget(tile);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.palette().color(QPalette::Window), createLightTheme().canvasColor);

        QSignalSpy changed(&MacosTheme::instance(), &MacosTheme::changed);
        QApplication::setPalette(systemPalette(Brightness::dark));

        QTRY_COMPARE(MacosTheme::instance().brightness(), Brightness::dark);
        QCOMPARE(changed.count(), 1);
        const MacosThemeData dark = createDarkTheme();
        QCOMPARE(window.palette().color(QPalette::Window), dark.canvasColor);
        QCOMPARE(field->palette().color(QPalette::Base), QColor(0x1E, 0x1E, 0x1E));
        QCOMPARE(field->palette().color(QPalette::Text), QColor(Qt::white));
        QVERIFY(qAbs(tile->tintColor().alphaF() - 0.3f) < 0.001f);

        QWidget later;
        later.show();
        QVERIFY(QTest::qWaitForWindowExposed(&later));
        QCOMPARE(later.palette().color(QPalette::Window), dark.canvasColor);

        QApplication::setPalette(systemPalette(Brightness::light));
        QTRY_COMPARE(MacosTheme::instance().brightness(), Brightness::light);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(window.palette().color(QPalette::Window), createLightTheme().canvasColor);
        QVERIFY(qAbs(tile->tintColor().alphaF() - 0.1f) < 0.001f);
    }

    void overrideWinsOverTheSystem()
    {
        QWidget window;
        window.show();
        MacosTheme::instance().setBrightnessOverride(Brightness::dark);
        QCOMPARE(window.palette().color(QPalette::Window), createDarkTheme().canvasColor);
        // A system change does not undo the override.
        QApplication::setPalette(systemPalette(Brightness::dark));
        QApplication::setPalette(systemPalette(Brightness::light));
        QCoreApplication::processEvents();
        QCOMPARE(MacosTheme::instance().brightness(), Brightness::dark);
        MacosTheme::instance().setBrightnessOverride(std::nullopt);
        QCOMPARE(MacosTheme::instance().brightness(), Brightness::light);
        QCOMPARE(window.palette().color(QPalette::Window), createLightTheme().canvasColor);
    }

    // Every text input is drawn with the shared box: its fill inside, a shadow one pixel
    // under its bottom edge, the text in black or white.
    void textInputsHaveTheSharedBox_data()
    {
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("ink");
        QTest::newRow("light") << Brightness::light << QColor(Qt::white) << QColor(Qt::black);
        QTest::newRow("dark") << Brightness::dark << QColor(0x1E, 0x1E, 0x1E) << QColor(Qt::white);
    }

    void textInputsHaveTheSharedBox()
    {
        QFETCH(Brightness, brightness);
        QFETCH(QColor, fill);
        QFETCH(QColor, ink);
        MacosTheme::instance().setBrightnessOverride(brightness);

        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new QLineEdit;
        layout->addWidget(field);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(macosTextFieldStyle(field).color, ink);
        const MacosTextFieldDecoration box = macosTextFieldDecoration(field);
        QCOMPARE(box.fill, fill);
        QCOMPARE(box.radius, 7.0);
        QVERIFY(qAbs(box.borderColor.alphaF() - 0.2f) < 0.001f);
        QVERIFY(qAbs(box.shadowColor.alphaF() - 0.1f) < 0.001f);
        QCOMPARE(box.shadowOffset, QPointF(0, 1));

        const int middle = field->height() / 2;
        QCOMPARE(pixel(field, QPoint(field->width() / 2, middle)), fill);
        // The shadow row differs from the fill: it is the ink at 10% over the window.
        const QColor shadow = pixel(field, QPoint(field->width() / 2, field->height() - 1));
        QVERIFY2(shadow != fill, qPrintable(shadow.name()));
        // Rounded corners: the very corner pixel shows the window, not the fill.
        QVERIFY(pixel(field, QPoint(0, 0)) != fill);
    }

    // follow() gives the theme now and after each switch, until its context goes.
    void followTracksSwitchesWhileItsContextLives()
    {
        QList<Brightness> seen;
        auto *context = new QObject;
        MacosTheme::follow(context, [&seen](const MacosThemeData &theme) { seen << theme.brightness; });
        MacosTheme::instance().setBrightnessOverride(Brightness::dark);
        MacosTheme::instance().setBrightnessOverride(Brightness::dark); // no switch, no call
        delete context;
        MacosTheme::instance().setBrightnessOverride(Brightness::light);
        QCOMPARE(seen, (QList<Brightness>{Brightness::light, Brightness::dark}));
    }

    // A check box shows its box in both appearances: an outline that stands out from the
    // window when unticked, the accent filled behind the tick when ticked.
    void checkBoxesShowTheirBox_data()
    {
        QTest::addColumn<bool>("radio");
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<bool>("ticked");
        for (const bool radio : {false, true}) {
            const char *kind = radio ? "radio button" : "check box";
            QTest::addRow("%s, light, off", kind) << radio << Brightness::light << false;
            QTest::addRow("%s, light, on", kind) << radio << Brightness::light << true;
            QTest::addRow("%s, dark, off", kind) << radio << Brightness::dark << false;
            QTest::addRow("%s, dark, on", kind) << radio << Brightness::dark << true;
        }
    }

    // The indicator stands out from the ground when off (its outline) and is the accent when on.
    void checkBoxesShowTheirBox()
    {
        QFETCH(bool, radio);
        QFETCH(Brightness, brightness);
        QFETCH(bool, ticked);
        MacosTheme::instance().setBrightnessOverride(brightness);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QAbstractButton *box = radio ? static_cast<QAbstractButton *>(new QRadioButton(QStringLiteral("Local")))
                                     : new QCheckBox(QStringLiteral("I am the code author"));
        box->setChecked(ticked);
        layout->addWidget(box);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, box);
        const QImage picture = box->grab().toImage();
        const QColor ground = MacosTheme::of(box).canvasColor;
        // Pixels that stand out: at least an outline's worth of them, not a glint.
        int standing = 0;
        for (int y = indicator.top(); y <= indicator.bottom(); ++y) {
            for (int x = indicator.left(); x <= indicator.right(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                const int difference = std::max({std::abs(c.red() - ground.red()), std::abs(c.green() - ground.green()),
                                                 std::abs(c.blue() - ground.blue())});
                standing += difference >= 60;
            }
        }
        QVERIFY2(standing >= 2 * indicator.width(), qPrintable(QStringLiteral("%1 pixels").arg(standing)));
        if (ticked) {
            // Inside the indicator, clear of the tick or the dot: the accent.
            const QColor inside = picture.pixelColor(indicator.center().x(), indicator.top() + indicator.height() / 5);
            const QColor accent = MacosTheme::of(box).primaryColor;
            QVERIFY2(std::abs(inside.red() - accent.red()) < 12 && std::abs(inside.green() - accent.green()) < 12
                         && std::abs(inside.blue() - accent.blue()) < 12,
                     qPrintable(inside.name()));
        }
    }

    void fontsAreSizedInPixels()
    {
        const MacosTypography &type = createLightTheme().typography;
        QCOMPARE(type.body.pixelSize(), 13);
        QCOMPARE(type.title1.pixelSize(), 22);
        QCOMPARE(QApplication::font().pixelSize(), 13);
    }
};

QTEST_MAIN(TestMacosTheme)
#include "macos_theme_test.moc"
