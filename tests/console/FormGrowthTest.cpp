// The window as it grows and shrinks: the pictures grow with it, their aspect kept, the log takes
// the rest, and on a small screen or at a large scale the window fits and nothing covers another.
#include "ConsoleFixture.h"

#include "console/FormScaling.h"

#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

namespace parklane::test {
namespace {

// The picture band's controls at the designed size.
struct Designed {
    const char* name;
    QRect rect;
};
const Designed PictureBand[] = {
    {"Panel1", {8, 8, 392, 229}},
    {"Panel2", {406, 8, 313, 209}},
    {"Panel3", {406, 223, 313, 73}},
    {"edtPlate", {9, 241, 392, 56}},
};

class FormGrowthTest : public ConsoleTest {
protected:
    QRect InClient(const char* name) const {
        const QWidget* widget = Find<QWidget>(name);
        return {widget->mapTo(window->centralWidget(), QPoint(0, 0)), widget->size()};
    }
    void ResizeClient(QSize size) {
        window->resize(size + (window->size() - window->centralWidget()->size()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->centralWidget()->size() == size; }, 5000))
            << window->centralWidget()->width() << "x" << window->centralWidget()->height();
        QCoreApplication::processEvents();
    }
    // The bands are stacked without a gap or an overlap, the log fills the client area to its
    // bottom and keeps at least its minimum, and the picture band's controls lie inside their
    // band and apart from each other.
    void ExpectBandsApart() {
        const QRect client = window->centralWidget()->rect();
        const QRect top = InClient("topBandScroll");
        const QRect pictures = InClient("Panel5");
        const QRect log = InClient("splitLog");
        EXPECT_EQ(top.topLeft(), QPoint(0, 0));
        EXPECT_EQ(pictures.top(), top.bottom() + 1);
        EXPECT_EQ(log.top(), pictures.bottom() + 1);
        EXPECT_EQ(log.bottom(), client.bottom());
        EXPECT_GE(log.height(), Find<QWidget>("splitLog")->minimumSizeHint().height());
        for (const QRect& band : {top, pictures, log}) {
            EXPECT_EQ(band.width(), client.width());
        }
        for (std::size_t i = 0; i < std::size(PictureBand); ++i) {
            const QRect one = InClient(PictureBand[i].name);
            EXPECT_TRUE(pictures.contains(one)) << PictureBand[i].name;
            for (std::size_t j = i + 1; j < std::size(PictureBand); ++j) {
                EXPECT_FALSE(one.intersects(InClient(PictureBand[j].name)))
                    << PictureBand[i].name << " touches " << PictureBand[j].name;
            }
        }
    }
};

TEST_F(FormGrowthTest, PicturesGrowWithTheWindowTheirAspectKeptAndTheLogTakesTheRest) {
    struct Case {
        const char* what;
        QSize client;
        double scale; // of the pictures, from their designed size
    };
    const Case cases[] = {
        {"designed size", {741, 625}, 1.0},
        {"taller only: all to the log", {741, 900}, 1.0},
        {"wider only: all to the width", {1400, 625}, 1.0},
        {"both, the height limiting", {1600, 900}, (900.0 - 169) / 456},
        {"both, the width limiting", {1000, 1000}, 1000.0 / 741},
        {"a maximised window on a large screen", {1920, 1040}, (1040.0 - 169) / 456},
    };
    const int designedLog = InClient("splitLog").height();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResizeClient(c.client);
        ExpectBandsApart();
        for (const Designed& control : PictureBand) {
            SCOPED_TRACE(control.name);
            const QRect now = InClient(control.name);
            const int top = InClient("topBandScroll").height();
            // Edges rounded to whole pixels: each within a pixel of the exact one.
            EXPECT_NEAR(now.left(), control.rect.x() * c.scale, 1);
            EXPECT_NEAR(now.top(), top + control.rect.y() * c.scale, 1);
            EXPECT_NEAR(now.width(), control.rect.width() * c.scale, 1);
            EXPECT_NEAR(now.height(), control.rect.height() * c.scale, 1);
        }
        // The plate's text grows with its box, and the log grows at least with the pictures.
        EXPECT_EQ(Find<QLineEdit>("edtPlate")->font().pixelSize(), qRound(48 * c.scale));
        EXPECT_GE(InClient("splitLog").height(), qRound(designedLog * c.scale) - 1);
    }
    // Back at the designed size every control is exactly where the form puts it.
    ResizeClient({741, 625});
    for (const Designed& control : PictureBand) {
        EXPECT_EQ(Find<QWidget>(control.name)->geometry(), control.rect) << control.name;
    }
    EXPECT_EQ(InClient("Panel5"), QRect(0, 169, 741, 304));
    EXPECT_EQ(InClient("Panel4"), QRect(0, 0, 741, 169));
}

TEST_F(FormGrowthTest, TheWindowFitsItsScreenAndNothingCoversAnother) {
    const QScreen* screen = window->screen();
    ASSERT_NE(screen, nullptr);
    // The ctest runs name the screen they configured, so that a configuration that Qt ignored
    // does not pass for a fit.
    if (const QByteArray named = qgetenv("PARKLANE_TEST_SCREEN"); !named.isEmpty()) {
        const QList<QByteArray> sides = named.split('x');
        ASSERT_EQ(sides.size(), 2) << named.constData();
        // In logical pixels, rounded as Qt rounds the screen at a fractional scale.
        const QSizeF logical =
            QSizeF(sides[0].toInt(), sides[1].toInt()) / screen->devicePixelRatio();
        EXPECT_NEAR(screen->geometry().width(), logical.width(), 1);
        EXPECT_NEAR(screen->geometry().height(), logical.height(), 1);
    }
    // The window as the program shows it, with its status bar and a button in it.
    window->statusBar()->addPermanentWidget(new QPushButton(QStringLiteral("连接方式")));
    window->statusBar()->showMessage(QStringLiteral("虚拟摄像机 · 未连接"));
    FitWindowToScreen(*window);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->availableGeometry().contains(window->frameGeometry()))
        << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " on "
        << screen->availableGeometry().width() << "x" << screen->availableGeometry().height();
    ExpectBandsApart();
    // Every control of the top band can be reached: in the band, which scrolls when the window
    // is narrower than it.
    const auto* scroll = Find<QWidget>("topBandScroll");
    const auto* band = Find<QWidget>("Panel4");
    EXPECT_EQ(band->size(), QSize(std::max(741, scroll->width()), 169));
    for (const QWidget* control : band->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(band->rect().contains(control->geometry()))
            << control->objectName().toStdString();
    }
    // A fitting window is left at its size.
    const QSize fitted = window->size();
    FitWindowToScreen(*window);
    EXPECT_EQ(window->size(), fitted);
}

TEST(PictureBandScale, FromTheDesignedSize) {
    const DesignedForm form;
    struct Case {
        QSize client;
        int logMinimum;
        double scale;
    };
    const Case cases[] = {
        {{741, 625}, 80, 1.0},
        // Shorter: the pictures keep their size down to the log's minimum, then shrink.
        {{741, 553}, 80, 1.0},
        {{741, 401}, 80, (401.0 - 169 - 80) / 304},
        // Narrower: the pictures shrink with the width.
        {{600, 625}, 80, 600.0 / 741},
        // No room at all: the smallest scale.
        {{300, 200}, 80, MinimumPictureScale},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(PictureBandScale(form, c.client, form.topHeight, c.logMinimum), c.scale)
            << c.client.width() << "x" << c.client.height();
    }
}

TEST(ScaledRect, ControlsApartStayApart) {
    // Two controls three pixels apart, at scales that round their edges differently.
    const QRect left(197, 14, 61, 25);
    const QRect right(261, 14, 60, 25);
    for (double scale : {0.25, 0.33, 0.5, 0.77, 1.0, 1.37, 2.5}) {
        EXPECT_FALSE(ScaledRect(left, scale).intersects(ScaledRect(right, scale))) << scale;
    }
    EXPECT_EQ(ScaledRect(left, 1.0), left);
    EXPECT_EQ(ScaledRect(QRect(8, 8, 392, 229), 2.0), QRect(16, 16, 784, 458));
}

} // namespace
} // namespace parklane::test
