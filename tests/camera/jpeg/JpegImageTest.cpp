// Tests of JPEG decoding and encoding against pictures made here, whole, scaled and broken.
#include "camera/jpeg/JpegImage.h"
#include "JpegSamples.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <random>

#include <sys/stat.h>

// Readable QString values in failure messages.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

using parklane::DecodeJpeg;
using parklane::EncodeJpeg;
using parklane::JpegResult;
using parklane::LoadJpegFile;
using parklane::test::JpegKind;
using parklane::test::MakeJpeg;

namespace {

const QColor Red(220, 30, 30);
const QColor Green(30, 200, 60);
const QColor Blue(40, 50, 210);
const QColor Yellow(240, 220, 40);

// Four colour quadrants: red, green (top), blue, yellow (bottom).
QImage Quadrants(QSize size, QImage::Format format = QImage::Format_RGB32) {
    // The quadrants are always drawn in RGB32 and then converted, so every source format starts
    // from the same pixels. When a side is odd, the right or bottom half gets the extra pixel: for
    // 1001×601, w = 500 and the right half is 501 wide.
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    QPainter painter(&image);
    painter.fillRect(0, 0, w, h, Red);
    painter.fillRect(w, 0, size.width() - w, h, Green);
    painter.fillRect(0, h, w, size.height() - h, Blue);
    painter.fillRect(w, h, size.width() - w, size.height() - h, Yellow);
    painter.end();
    return image.convertToFormat(format);
}

::testing::AssertionResult ColourNear(const QImage& image, QPoint at, QColor expected) {
    // Each channel may differ by up to 12 from the expected colour, which allows for lossy
    // compression.
    const QColor got = image.pixelColor(at);
    constexpr int tolerance = 12;
    if (std::abs(got.red() - expected.red()) <= tolerance &&
        std::abs(got.green() - expected.green()) <= tolerance &&
        std::abs(got.blue() - expected.blue()) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "at (" << at.x() << "," << at.y() << ") got " << got.name().toStdString()
           << ", expected " << expected.name().toStdString();
}

// Samples the centre of each quadrant, away from the borders where JPEG blurs the colours
// together.
void ExpectQuadrants(const QImage& image) {
    const int w = image.width();
    const int h = image.height();
    EXPECT_TRUE(ColourNear(image, {w / 4, h / 4}, Red));
    EXPECT_TRUE(ColourNear(image, {w * 3 / 4, h / 4}, Green));
    EXPECT_TRUE(ColourNear(image, {w / 4, h * 3 / 4}, Blue));
    EXPECT_TRUE(ColourNear(image, {w * 3 / 4, h * 3 / 4}, Yellow));
}

// Offset of the SOF0 marker, found by walking the segments that precede it.
qsizetype FindStartOfFrame(const QByteArray& jpeg) {
    // Segments after the 2-byte SOI are FF, a marker byte, and a big-endian length that counts
    // itself. The walk returns -1 when the data runs out or a byte is not FF. Only SOF0 (baseline)
    // is found, not C2 (progressive).
    qsizetype pos = 2; // after SOI
    while (pos + 4 <= jpeg.size() && uchar(jpeg[pos]) == 0xFF) {
        if (uchar(jpeg[pos + 1]) == 0xC0) {
            return pos;
        }
        // For example, an APP0 segment at pos 2 with length 16 moves pos to 2 + 2 + 16 = 20.
        pos += 2 + (uchar(jpeg[pos + 2]) << 8 | uchar(jpeg[pos + 3]));
    }
    return -1;
}

// The same JPEG with the frame header announcing another picture size.
QByteArray WithAnnouncedSize(QByteArray jpeg, int width, int height) {
    // After the marker and length, SOF0 has a precision byte, then the height at +5..+6 and the
    // width at +7..+8, both big-endian. Only these four bytes change, so the scan data still
    // describes the small picture.
    const qsizetype sof = FindStartOfFrame(jpeg);
    EXPECT_GE(sof, 0);
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

// Pictures that EncodeJpeg does not make (progressive, CMYK), written with libjpeg directly.
QByteArray ToBytes(const std::vector<unsigned char>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

QByteArray EncodeWithLibjpeg(const QImage& rgb, JpegKind kind) {
    // MakeJpeg asks for each pixel as 0xRRGGBB, so the alpha byte is masked off.
    return ToBytes(MakeJpeg(kind, rgb.width(), rgb.height(),
                            [&rgb](int x, int y) { return rgb.pixel(x, y) & 0xFFFFFFU; }));
}

// Colours that plain ink arithmetic reproduces exactly: no ink, one or two full inks, black.
QImage InkPatches() {
    // Four 16-pixel bands cover the whole image: white, cyan, red and black.
    QImage image(64, 32, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 16, 32, Qt::white);
    painter.fillRect(16, 0, 16, 32, Qt::cyan);
    painter.fillRect(32, 0, 16, 32, Qt::red);
    painter.fillRect(48, 0, 16, 32, Qt::black);
    return image;
}

} // namespace

// Five source formats, including 16-bit RGB and premultiplied alpha, are encoded at quality 95.
// Each must decode to the same size and quadrants, always in RGB32.
TEST(DecodeJpeg, RoundTripKeepsSizeAndColoursFromAnySourceFormat) {
    for (const auto format : {QImage::Format_RGB32, QImage::Format_RGB888, QImage::Format_ARGB32,
                              QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB16}) {
        SCOPED_TRACE(format);
        const QByteArray jpeg = EncodeJpeg(Quadrants({64, 48}, format), 95);
        const JpegResult result = DecodeJpeg(jpeg);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_TRUE(result.error.isEmpty());
        EXPECT_EQ(result.image.size(), QSize(64, 48));
        EXPECT_EQ(result.image.format(), QImage::Format_RGB32);
        ExpectQuadrants(result.image);
    }
}

// The decoder tries the scales 1/8, 1/4, 1/2 and 1 and keeps the smallest whose width and height
// both reach the target, rounding up. For 1920×1080 with a 313×209 target, 1/8 gives 240×135,
// which is too small, so 1/4 is used and gives 480×270. For 1001×601, 1/4 gives 250.25 → 251 and
// 150.25 → 151. An empty, zero or negative target means full size.
TEST(DecodeJpeg, ScalesWhileDecodingToTheSmallestSizeStillCoveringTheTarget) {
    struct Case {
        QSize picture;
        QSize target;
        QSize expected;
    };
    const Case cases[] = {
        {{1920, 1080}, {313, 209}, {480, 270}},     // the picture box: 1/8 would be too short
        {{1920, 1080}, {240, 135}, {240, 135}},     // exactly 1/8
        {{1920, 1080}, {241, 135}, {480, 270}},     // one pixel wider than 1/8
        {{1920, 1080}, {481, 100}, {960, 540}},     // one pixel wider than 1/4
        {{1920, 1080}, {961, 10}, {1920, 1080}},    // wider than 1/2: full size
        {{1920, 1080}, {4000, 3000}, {1920, 1080}}, // box larger than the picture
        {{1001, 601}, {126, 76}, {126, 76}},        // 1/8 rounds up: 125.1 x 75.1
        {{1001, 601}, {127, 76}, {251, 151}},       {{1920, 1080}, {}, {1920, 1080}}, // no target
        {{1920, 1080}, {0, 0}, {1920, 1080}}, // empty box: no scaling asked for
        {{1920, 1080}, {313, -1}, {1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height() << " for "
                                        << c.target.width() << "x" << c.target.height());
        const JpegResult result = DecodeJpeg(EncodeJpeg(Quadrants(c.picture)), c.target);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_EQ(result.image.size(), c.expected);
        ExpectQuadrants(result.image);
    }
}

// A picture cut at any point, whether baseline or progressive and whether scaled or not, must fail
// with libjpeg's own message. Even libjpeg's corrupt-data warning, caused by an end marker placed
// in the scan data, counts as a failure.
TEST(DecodeJpeg, CutOffOrDamagedPictureFailsWithLibjpegsOwnText) {
    const QImage picture = Quadrants({640, 480});
    const QByteArray baseline = EncodeJpeg(picture);
    const QByteArray progressive = EncodeWithLibjpeg(picture, JpegKind::Progressive);
    const auto cut = [](const QByteArray& jpeg, qsizetype keep) { return jpeg.first(keep); };
    const auto endMarkerAt = [](QByteArray jpeg, qsizetype at) {
        jpeg[at] = char(0xFF);
        jpeg[at + 1] = char(0xD9);
        return jpeg;
    };
    const QString premature = "Premature end of JPEG file";
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize target;
        QString error;
    };
    const Case cases[] = {
        {"cut in the middle", cut(baseline, baseline.size() / 2), {}, premature},
        {"cut in the middle, scaled", cut(baseline, baseline.size() / 2), {100, 80}, premature},
        {"last data byte missing", cut(baseline, baseline.size() - 3), {}, premature},
        {"cut in the header", cut(baseline, FindStartOfFrame(baseline) + 4), {}, premature},
        {"start marker only", cut(baseline, 2), {}, premature},
        {"progressive cut in the middle", cut(progressive, progressive.size() / 2), {}, premature},
        {"progressive without its end marker",
         cut(progressive, progressive.size() - 2),
         {},
         premature},
        {"end marker inside the data",
         endMarkerAt(baseline, baseline.size() / 2),
         {},
         "Corrupt JPEG data: premature end of data segment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JpegResult result = DecodeJpeg(c.bytes, c.target);
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(result.image.isNull());
        EXPECT_EQ(result.error, c.error);
    }
}

// A picture whose data is complete still decodes, identical to the intact one, when its end marker
// is missing or replaced. This is in contrast to the failure above when one data byte is also
// missing.
TEST(DecodeJpeg, WholePictureWithABadEndIsShown) {
    const QByteArray jpeg = EncodeJpeg(Quadrants({640, 480}));
    const QImage whole = DecodeJpeg(jpeg).image;
    ASSERT_FALSE(whole.isNull());
    QByteArray unknownEnd = jpeg;
    // The final D9 becomes 02, so the last two bytes read FF 02.
    unknownEnd[unknownEnd.size() - 1] = char(0x02); // a reserved marker instead of the end marker
    for (const QByteArray& bytes : {jpeg.first(jpeg.size() - 2), unknownEnd}) {
        const JpegResult result = DecodeJpeg(bytes);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_EQ(result.image, whole);
    }
}

TEST(DecodeJpeg, InputThatIsNoJpegFailsWithLibjpegsOwnText) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Quadrants({8, 8}).save(&buffer, "PNG"));
    struct Case {
        const char* name;
        QByteArrayView bytes;
        QString error;
    };
    // The message names the first two bytes in hex: "he" for the text and the first two signature
    // bytes for the PNG. A null view and an empty one give the same message.
    const Case cases[] = {
        {"nothing", QByteArrayView(), "Empty input file"},
        {"empty", QByteArrayView(""), "Empty input file"},
        {"text", QByteArrayView("hello"), "Not a JPEG file: starts with 0x68 0x65"},
        {"half a start marker", QByteArrayView("\xFF", 1), "Premature end of JPEG file"},
        {"PNG", png, "Not a JPEG file: starts with 0x89 0x50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JpegResult result = DecodeJpeg(c.bytes);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.error, c.error);
    }
}

TEST(DecodeJpeg, HeaderAnnouncingAPictureTooLargeIsRefusedBeforeDecoding) {
    const QByteArray small = EncodeJpeg(Quadrants({16, 16}));
    struct Case {
        int width;
        int height;
        bool refused;
    };
    // The limits are 8192 pixels per side and 40,000,000 pixels in all. 8000×5001 = 40,008,000 is
    // refused, while 8000×5000 = 40,000,000 is accepted. 8193 is one pixel over the side limit.
    const Case cases[] = {
        {20000, 20000, true}, {8000, 8000, true}, {8193, 16, true},  {16, 8193, true},
        {8000, 5001, true},   {8192, 16, false},  {16, 8192, false}, {8000, 5000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const JpegResult result = DecodeJpeg(WithAnnouncedSize(small, c.width, c.height));
        EXPECT_FALSE(result.ok());
        if (c.refused) {
            EXPECT_EQ(result.error, QStringLiteral("JPEG picture too large: %1x%2 pixels (at most "
                                                   "8192 pixels a side and 40000000 pixels in "
                                                   "all)")
                                        .arg(c.width)
                                        .arg(c.height));
        } else {
            // Accepted, so libjpeg decoded until the 16x16 picture's data ran out.
            EXPECT_EQ(result.error, "Corrupt JPEG data: premature end of data segment");
        }
    }
}

TEST(DecodeJpeg, GrayscalePictureComesOutAsEqualRgbLevels) {
    QImage gray(64, 16, QImage::Format_Grayscale8);
    const int levels[] = {0, 80, 160, 255};
    for (int band = 0; band < 4; ++band) {
        QPainter(&gray).fillRect(band * 16, 0, 16, 16,
                                 QColor(levels[band], levels[band], levels[band]));
    }
    // A Grayscale8 source is encoded with one component, not converted to colour.
    const QByteArray jpeg = EncodeJpeg(gray, 95);
    const qsizetype sof = FindStartOfFrame(jpeg);
    ASSERT_GE(sof, 0);
    // In the SOF0 header, the byte after the width gives the number of components.
    EXPECT_EQ(jpeg[sof + 9], 1) << "a grayscale JPEG has one component";

    const JpegResult result = DecodeJpeg(jpeg);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.image.format(), QImage::Format_RGB32);
    for (int band = 0; band < 4; ++band) {
        // Each band is sampled at its centre, 8 pixels from its edges.
        const QRgb p = result.image.pixel(band * 16 + 8, 8);
        EXPECT_EQ(qRed(p), qGreen(p));
        EXPECT_EQ(qGreen(p), qBlue(p));
        EXPECT_NEAR(qRed(p), levels[band], 3);
    }
}

TEST(DecodeJpeg, CmykAndYcckPicturesComeOutInRgb) {
    const QColor expected[] = {Qt::white, Qt::cyan, Qt::red, Qt::black};
    // Adobe CMYK, Adobe YCCK and plain CMYK are each decoded at full size and at a 32×16 target,
    // which is half size. The inks must convert to the RGB colours that were painted.
    for (const JpegKind kind : {JpegKind::AdobeCmyk, JpegKind::AdobeYcck, JpegKind::PlainCmyk}) {
        SCOPED_TRACE(int(kind));
        for (const QSize target : {QSize(), QSize(32, 16)}) {
            const JpegResult result = DecodeJpeg(EncodeWithLibjpeg(InkPatches(), kind), target);
            ASSERT_TRUE(result.ok()) << result.error.toStdString();
            // The patch width comes from the decoded width, so the same sampling works at both
            // sizes.
            const int patch = result.image.width() / 4;
            for (int i = 0; i < 4; ++i) {
                EXPECT_TRUE(ColourNear(
                    result.image, {i * patch + patch / 2, result.image.height() / 2}, expected[i]));
            }
        }
    }
}

// Writes a picture of the quadrants to a file in the folder and returns its path.
QString WritePicture(const QTemporaryDir& dir, const char* name, QSize size) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(EncodeJpeg(Quadrants(size)));
    return path;
}

TEST(LoadJpegFile, ReadsTheWholeFileOrGivesTheReasonItCannot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = WritePicture(dir, "ParkAll.JPG", {1280, 720});

    const JpegResult full = LoadJpegFile(path);
    ASSERT_TRUE(full.ok()) << full.error.toStdString();
    EXPECT_EQ(full.image.size(), QSize(1280, 720));
    ExpectQuadrants(full.image);
    // For 1280×720 with a 313×209 target: 1/8 = 160×90 and 1/4 = 320×180 are both too short, so
    // 1/2 = 640×360 is used.
    EXPECT_EQ(LoadJpegFile(path, {313, 209}).image.size(), QSize(640, 360));

    // A missing file gives the system's text for the failed open.
    EXPECT_EQ(LoadJpegFile(dir.filePath("missing.jpg")).error, "No such file or directory");
}

// Symbolic links are refused even when they point to a valid picture, and FIFOs, devices and
// folders are refused as well. A file over the size limit is refused by its size alone.
TEST(LoadJpegFile, ReadsOnlyRegularFilesAndNeverWaitsOrReadsWithoutLimit) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = WritePicture(dir, "picture.jpg", {64, 48});
    ASSERT_TRUE(LoadJpegFile(picture).ok());

    const QString linkToPicture = dir.filePath("link.jpg");
    const QString linkToZero = dir.filePath("zero.jpg");
    const QString fifo = dir.filePath("fifo.jpg");
    const QString huge = dir.filePath("huge.jpg");
    ASSERT_TRUE(QFile::link(picture, linkToPicture));
    ASSERT_TRUE(QFile::link("/dev/zero", linkToZero));
    // Opening a FIFO for reading blocks until a writer appears, so this case hangs unless the
    // file's type is checked before it is opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // A sparse file one byte over the limit: refused by its size, never read.
    QFile hugeFile(huge);
    // 256 × 1024 × 1024 + 1 = 268,435,457 bytes, one over the limit shown in the expected message.
    ASSERT_TRUE(hugeFile.open(QIODevice::WriteOnly) && hugeFile.resize(256 * 1024 * 1024 + 1));
    hugeFile.close();

    const QString link = QStringLiteral("文件是符号链接；只读取普通文件");
    const QString special = QStringLiteral("文件不是普通文件（是 FIFO、设备或套接字）");
    struct Case {
        const char* name;
        QString path;
        QString error;
    };
    const Case cases[] = {
        {"link to a picture", linkToPicture, link},
        {"link to /dev/zero", linkToZero, link},
        {"FIFO with no writer", fifo, special},
        {"device", "/dev/zero", special},
        {"folder", dir.path(), "Is a directory"},
        {"over the size limit", huge,
         QStringLiteral("文件有 268435457 字节，作为 JPEG 图片太大（最多 268435456 字节）")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JpegResult result = LoadJpegFile(c.path);
        EXPECT_TRUE(result.image.isNull());
        EXPECT_EQ(result.error, c.error);
    }
}

// A progressive picture with 100 scans decodes. One with 101 scans, or the ManyScans picture, is
// refused with the same text at full size and when scaled.
TEST(DecodeJpeg, PictureWithMoreScansThanAnyCameraMakesIsRefused) {
    using parklane::test::CountScans;
    using parklane::test::MakeProgressiveJpeg;
    const std::vector<unsigned char> atLimit = MakeProgressiveJpeg(100, 64, 48);
    const std::vector<unsigned char> overLimit = MakeProgressiveJpeg(101, 64, 48);
    const std::vector<unsigned char> bomb = MakeJpeg(JpegKind::ManyScans, 64, 48);
    ASSERT_EQ(CountScans(atLimit), 100);
    ASSERT_EQ(CountScans(overLimit), 101);
    ASSERT_GT(CountScans(bomb), 101);

    EXPECT_TRUE(DecodeJpeg(ToBytes(atLimit)).ok())
        << DecodeJpeg(ToBytes(atLimit)).error.toStdString();
    const QString refusal =
        "JPEG picture has more than 100 scans; no camera makes such a picture, and it is not "
        "decoded";
    for (const QSize target : {QSize(), QSize(16, 12)}) {
        EXPECT_EQ(DecodeJpeg(ToBytes(overLimit), target).error, refusal);
        EXPECT_EQ(DecodeJpeg(ToBytes(bomb), target).error, refusal);
    }
}

// Random noise from a fixed seed gives the same picture on every run. Quality 100 must give more
// than twice the bytes of quality 20 and over 256 KiB. Quality is clamped, so −5 acts as 1 and 500
// as 100.
TEST(EncodeJpeg, QualityTradesBytesForFidelityLargeOutputsStayWholeAndErrorsGiveNoBytes) {
    // Noise compresses badly, so the encoder's output has to grow well past its first buffer.
    QImage noise(512, 512, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            // Each channel comes from the low byte of its own draw from the generator.
            row[x] = qRgb(int(random() & 0xFF), int(random() & 0xFF), int(random() & 0xFF));
        }
    }
    const QByteArray low = EncodeJpeg(noise, 20);
    const QByteArray high = EncodeJpeg(noise, 100);
    EXPECT_LT(low.size() * 2, high.size());
    EXPECT_GT(high.size(), 256 * 1024);
    EXPECT_EQ(EncodeJpeg(noise, -5), EncodeJpeg(noise, 1));
    EXPECT_EQ(EncodeJpeg(noise, 500), high);
    for (const QByteArray& jpeg : {low, high}) {
        // Both outputs must be whole files, starting with SOI and ending with EOI, and must decode
        // to the full size.
        ASSERT_TRUE(jpeg.startsWith("\xFF\xD8") && jpeg.endsWith("\xFF\xD9"));
        const JpegResult result = DecodeJpeg(jpeg);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_EQ(result.image.size(), noise.size());
    }
    EXPECT_TRUE(EncodeJpeg(QImage()).isEmpty());
    // Wider than a JPEG can be: libjpeg's error comes back as no bytes.
    QImage tooWide(65501, 1, QImage::Format_RGB32);
    tooWide.fill(Qt::gray);
    EXPECT_TRUE(EncodeJpeg(tooWide).isEmpty());
}
