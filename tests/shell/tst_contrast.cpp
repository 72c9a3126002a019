// Every window drawn under the style's light palette and under a dark desktop palette: each text against its own
// background must reach 4.5 : 1 (WCAG's contrast for text). Run at 1x and, as tst_contrast_2x, with QT_SCALE_FACTOR=2.
#include "shell_fixture.h"
#include "widgets/render.h"

#include "notify/access.h"
#include "notify/effects.h"
#include "notify/frm_progress.h"
#include "notify/popup_manager.h"
#include "shell/frm_port.h"
#include "wizard/frm_wizard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <cmath>

using namespace postern;
using namespace postern::test;

namespace {

double luminance(QRgb c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The brighter luminance always goes on top, so the ratio is at least 1; white on black gives (1 +
// 0.05) / (0 + 0.05) = 21.
double contrast(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Each text of window against the colour most of its place has: the most contrasting pixel in that place is the
// text's own colour. Decorations (circles, shadow texts) are taken away first.
QStringList lowContrast(QWidget* window) {
    // Shapes and widgets hidden from assistive tech are hidden before the grab, so their pixels
    // neither count as background nor as text; the loop at the end shows them again.
    QList<QWidget*> decorations;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isVisible() && (qobject_cast<Shape*>(w) || HiddenFromAssistiveTech(w))) {
            decorations << w;
            w->hide();
        }
    }
    const QPixmap shot = window->grab();
    const QImage image = shot.toImage().convertToFormat(QImage::Format_RGB32);
    // Widget geometry is in logical pixels and the grab in device pixels; under QT_SCALE_FACTOR=2
    // a 100 x 20 label at (10, 5) covers the image rect at (20, 10), 200 x 40.
    const qreal dpr = shot.devicePixelRatio();
    QStringList problems;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w))
            text = label->text();
        else if (auto* button = qobject_cast<QPushButton*>(w))
            text = button->text();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            text = combo->currentText();
        // Visible widgets with blank text are skipped, and so are widgets whose top-level is
        // another window, since their pixels are not in this grab.
        if (text.trimmed().isEmpty() || !w->isVisible() || w->window() != window)
            continue;
        const QRect place(w->mapTo(window, QPoint(0, 0)) * dpr, w->size() * dpr);
        // Clipping to the image keeps pixel() within range for widgets that reach past the
        // window's edge.
        const QRect inside = place.intersected(image.rect());
        QHash<QRgb, int> counts;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x)
                ++counts[image.pixel(x, y)];
        }
        // The colour with the most pixels in the place counts as the background; on a tie,
        // whichever colour the hash visits first wins.
        QRgb background = 0;
        int most = -1;
        for (auto it = counts.begin(); it != counts.end(); ++it) {
            if (it.value() > most) {
                most = it.value();
                background = it.key();
            }
        }
        // Starting at 1, the contrast of a colour with itself, makes a one-colour place fail.
        // Anti-aliased edge pixels fall between text and background, so they never raise the
        // maximum above the text colour's own contrast.
        double best = 1;
        for (auto it = counts.begin(); it != counts.end(); ++it)
            best = std::max(best, contrast(it.key(), background));
        if (best < 4.5) {
            // Gives, for example, lab "Weiter": 3.20 : 1 on #ffffff, with the text cut to 30
            // characters.
            problems << QStringLiteral("%1 \"%2\": %3 : 1 on %4")
                            .arg(w->objectName(), text.left(30))
                            .arg(best, 0, 'f', 2)
                            .arg(QColor(background).name());
        }
    }
    for (QWidget* w : decorations)
        w->show();
    return problems;
}

} // namespace

class TestContrast : public QObject {
    Q_OBJECT

private slots:
    void windows_data();
    void windows();
};

void TestContrast::windows_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestContrast::windows() {
    QFETCH(bool, dark);
    const QPalette before = QApplication::palette();
    // The palette is set before the fixture builds any window, and the old one is restored only
    // after the fixture's scope has closed.
    QApplication::setPalette(dark ? DarkPalette() : QApplication::style()->standardPalette());
    {
        ShellFixture f;
        f.trayHost = false;
        f.set(Setting::Language, QStringLiteral("de")); // the longest texts
        Application& app = f.make();
        app.startUp(); // the wizard opens
        app.showOptions();
        QVERIFY(QTest::qWaitForWindowExposed(&app.options()));
        QStringList problems = lowContrast(&app.options());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

        Frm_wizard* wizard = app.wizard();
        QVERIFY(QTest::qWaitForWindowExposed(wizard));
        // Each page is brought up and checked in turn; Result is reached through accountCreated
        // and Final through a click on cmd_step7, while every other page is drawn by RefreshPic.
        for (WizardPage page : WizardPages) {
            if (page == WizardPage::Result)
                wizard->accountCreated();
            else if (page == WizardPage::Final)
                wizard->findChild<QPushButton*>(QStringLiteral("cmd_step7"))->click();
            else
                wizard->RefreshPic(page);
            problems = lowContrast(wizard);
            // The page's number leads the message, so a failure names the page it came from.
            QVERIFY2(problems.isEmpty(), qPrintable(QString::number(int(page)) + u'\n' + problems.join(u'\n')));
        }
        // The error line and a field label marked in red, on the identity page: Next with nothing filled in.
        wizard->RefreshPic(WizardPage::Identity);
        wizard->findChild<QPushButton*>(QStringLiteral("cmd_Step2"))->click();
        // Without the error text, the red marking would not be in the shot and the check would
        // prove nothing.
        QVERIFY(!wizard->findChild<QLabel*>(QStringLiteral("Lab_Err"))->text().isEmpty());
        problems = lowContrast(wizard);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

        Frm_Port* notice = app.portWindow();
        notice->portFallback(QStringLiteral("de"), 110, 6110);
        QVERIFY(QTest::qWaitForWindowExposed(notice));
        problems = lowContrast(notice);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

        Frm_progress* progress = app.progress();
        progress->loadWindow();
        progress->show();
        // Step 1 of 2, with the German text for a count of 2 found, so the window has its
        // longest-running text shown.
        progress->ShowProgressStep(LookupCount(Count::Found, 2, u"de"), 1, 2);
        QVERIFY(QTest::qWaitForWindowExposed(progress));
        problems = lowContrast(progress);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

        app.popups()->load(QStringLiteral("KorvaMAIL"), LookupCount(Count::NewMessages, 3, u"de"), QString(), 0, 5, 0);
        Ven* popup = app.popups()->CurrentPopup();
        QVERIFY(popup);
        QTRY_VERIFY(popup->phase() == Ven::Phase::OnDisplay); // fully risen
        problems = lowContrast(popup);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }
    QApplication::setPalette(before);
}

// QTEST_MAIN rather than the GUI-less form, because the windows are drawn and grabbed.
QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"
