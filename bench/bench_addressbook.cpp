// The address book and the invoice logo: reading a vCard file of 5,000 cards, each with a photo of about 8 KB
// (time, and the peak memory the reading adds), opening the job settings sheet's people picker on that file, and
// decoding a 4000 × 4000 logo (and writing it as "logo.tiff"). The widgets are real, on the offscreen platform.

#include "VLAddressBook.h"
#include "VLBenchEnvironment.h"
#include "VLBenchMemory.h"
#include "VLJob.h"
#include "VLJobSettingsWindowController.h"
#include "VLLogoImage.h"
#include "VLVCardReader.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {
constexpr int kCards = 5000;
// 6,144 is divisible by 3, so base64 gives exactly 8,192 characters without padding.
constexpr int kPhotoBytes = 6 * 1024; // 8 KB once base64-encoded

// Filled in by main before the benchmarks run, because a registered function receives nothing but
// its state.
QString g_vcardPath;
QString g_logoPath;
QString g_folder;

void writeVCards(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qFatal("cannot write the vCard file");
    }
    // The fixed seed gives the same photo bytes in each run, so timings of different runs refer to
    // the same input. The bytes are random and form no real picture; they only provide volume.
    QRandomGenerator random(42);
    QByteArray photo(kPhotoBytes, Qt::Uninitialized);
    for (int i = 0; i < kCards; ++i) {
        for (char& byte : photo) {
            byte = char(random.generate());
        }
        QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        card += "N:Family" + QByteArray::number(i) + ";Given" + QByteArray::number(i) + ";;;\r\n";
        card += "FN:Given" + QByteArray::number(i) + " Family" + QByteArray::number(i) + "\r\n";
        // The 5,000 cards share 300 company names.
        card += "ORG:Company " + QByteArray::number(i % 300) + "\r\n";
        card += "ADR;TYPE=home:;;" + QByteArray::number(i) + " Home Street;Springfield;;12345;USA\r\n";
        card += "ADR;TYPE=work:;;" + QByteArray::number(i) + " Work Avenue;Shelbyville;;54321;USA\r\n";
        card += "TEL;TYPE=cell:+1 555 0100\r\nEMAIL:given" + QByteArray::number(i) + "@example.com\r\n";
        // Folded at 75 octets, as the standard asks.
        const QByteArray line = "PHOTO;ENCODING=b;TYPE=JPEG:" + photo.toBase64();
        // A continuation line gains a leading space, so 74 characters of content make 75 octets.
        // The 27 characters of the prefix and 8,192 of data need 112 lines, the last holding 5
        // characters.
        for (qsizetype at = 0; at < line.size(); at += 74) {
            card += (at == 0 ? QByteArray() : QByteArray(" ")) + line.mid(at, 74) + "\r\n";
        }
        card += "END:VCARD\r\n";
        // Written card by card, so that more than 40 MB of text never has to be held in memory at
        // once.
        file.write(card);
    }
}

void writeLogo(const QString& path)
{
    QImage image(4000, 4000, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 4000, 4000);
    gradient.setColorAt(0, QColor(0x3d, 0x7f, 0xe9));
    gradient.setColorAt(1, QColor(0xf5, 0xa6, 0x23));
    // Covers the whole image, which is needed because a new QImage holds uninitialised pixels.
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    // Drawing text needs the application object, so main creates that before it calls this
    // function.
    QFont font;
    font.setPixelSize(600);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Logo"));
    // Painting must be finished before the image is saved.
    painter.end();
    image.save(path, "PNG");
}

void readVCardFile(benchmark::State& state)
{
    qint64 peak = 0;
    int people = 0;
    for (auto _ : state) {
        // The reset comes before the baseline, so the peak starts near the current size and the
        // difference is what the reading adds. When the reset is refused, the peak still includes
        // earlier work and the figure can come out too high.
        VLBenchMemory::resetPeak();
        const qint64 before = VLBenchMemory::residentBytes();
        const VLVCardReader::Result result = VLVCardReader::readFile(g_vcardPath);
        // Keeps the largest value over the iterations, not the average.
        peak = std::max(peak, VLBenchMemory::peakResidentBytes() - before);
        people = int(result.people.size());
    }
    state.counters["people"] = people;
    state.counters["file_MB"] = double(QFile(g_vcardPath).size()) / 1e6;
    state.counters["peak_added_MB"] = double(peak) / 1e6;
}
BENCHMARK(readVCardFile)->Unit(benchmark::kMillisecond);

void openPeoplePicker(benchmark::State& state)
{
    VLAddressBook book;
    book.addFile(g_vcardPath);
    // The controller is given a pointer to the book, so the book is declared first and outlives
    // it.
    VLJobSettingsWindowController controller(&book);
    QWidget inspector;
    inspector.resize(300, 300);
    inspector.show();
    VLJob job;
    for (auto _ : state) {
        // Opening reads the file afresh, fills the sorted list and shows the sheet's first frame.
        controller.beginSheetForJob(&job, &inspector);
        // Paints at once instead of leaving the first frame to a later paint event, so that its
        // cost falls within the measured time.
        controller.sheet()->repaint();
        QApplication::processEvents();
        // Closing the sheet is needed so the next iteration can open it again, but it is not part
        // of the figure. Events are processed before timing resumes, or the rest of the closing
        // would be charged to the next opening.
        state.PauseTiming();
        controller.prefsCancelAction();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(openPeoplePicker)->Unit(benchmark::kMillisecond);

void decodeLogo(benchmark::State& state)
{
    for (auto _ : state) {
        const VLLogoImage::Decoded decoded = VLLogoImage::decodeFile(g_logoPath);
        // A failed decode shows up as a different size. SkipWithError does not leave the loop
        // body, so the statement below still runs in this iteration.
        if (decoded.image.size() != QSize(4000, 4000)) {
            state.SkipWithError("the logo did not decode");
        }
        // Makes the pixels count as used, so the compiler cannot drop the decoding.
        benchmark::DoNotOptimize(decoded.image.constBits());
    }
}
BENCHMARK(decodeLogo)->Unit(benchmark::kMillisecond);

void writeLogoTiff(benchmark::State& state)
{
    // Decoded once outside the loop, so only the writing is timed.
    const QImage image = VLLogoImage::decodeFile(g_logoPath).image;
    const QString target = g_folder + QStringLiteral("/logo.tiff");
    for (auto _ : state) {
        // An answer with text in it counts as failure. Each iteration writes to the same path, and
        // the size is read after the last one.
        if (!VLLogoImage::write(image, target).isEmpty()) {
            state.SkipWithError("the logo was not written");
        }
    }
    state.counters["tiff_MB"] = double(QFile(target).size()) / 1e6;
}
BENCHMARK(writeLogoTiff)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // Must precede the QApplication, which picks its platform plugin when constructed. With this
    // one, no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Created after the application, so it goes first. It must last until the benchmarks are done,
    // since its folder holds their input files.
    VLBenchEnvironment environment;
    g_folder = environment.makeFolder(QStringLiteral("addressbook"));
    g_vcardPath = g_folder + QStringLiteral("/contacts.vcf");
    g_logoPath = g_folder + QStringLiteral("/logo-4000.png");
    // The library may call a benchmark function several times while it settles the iteration
    // count, so the input files are made once here.
    writeVCards(g_vcardPath);
    writeLogo(g_logoPath);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
