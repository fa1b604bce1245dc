// Updater figures: checking the signature of a 100 MB update and unpacking it entry by
// entry (the updater's way), against QuaZip's own whole-archive extraction of it.

#include <random>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <quazip/JlCompress.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include "figure.h"
#include "updater/package_signature.h"
#include "updater/package_unpacker.h"

namespace {

// BM_extract_dir checks the number of extracted files against this count, so the archive and that
// check change together.
constexpr int kFiles = 1000;
constexpr int kFileBytes = 100 * 1000; // 1,000 files, 100 MB unpacked

// The folder and the archive in it last as long as this object, because QTemporaryDir deletes its
// folder when it is destroyed; path is of no use after that.
struct Package
{
    QTemporaryDir dir;
    QString path;
    QByteArray signature;
    QByteArray public_key;
};

// Half the files random bytes, stored; half repetitive text, deflated.
Package &package()
{
    // Built by the lambda on the first call and kept until the program ends, so every case reads
    // the same archive and signature.
    static Package p = [] {
        Package made;
        made.path = made.dir.filePath(QStringLiteral("updatefile.zip"));
        // A fixed seed gives the same bytes in every run, which keeps figures from different runs
        // comparable.
        std::mt19937 random(7);
        QuaZip zip(made.path);
        zip.open(QuaZip::mdCreate);
        const QByteArray line = "600000,浦发银行,10.25,+0.12,1.18%,123456789,stock\n";
        for (int i = 0; i < kFiles; ++i) {
            const bool text = i % 2 == 1;
            QByteArray data(kFileBytes, Qt::Uninitialized);
            if (text) {
                for (int at = 0; at < kFileBytes; ++at)
                    data[at] = line[at % line.size()];
            } else {
                for (char &c : data)
                    c = char(random());
            }
            QuaZipFile file(&zip);
            // Each folder takes 100 files, part0 to part9: i = 250 is even, so it becomes
            // app/part2/file250.bin.
            const QString name = QStringLiteral("app/part%1/file%2.%3").arg(i / 100).arg(i).arg(text ? "txt" : "bin");
            // Method 0 is zip's "stored", so the random half, which would not shrink anyway, is
            // written uncompressed.
            file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, text ? Z_DEFLATED : 0,
                      text ? Z_DEFAULT_COMPRESSION : 0);
            file.write(data);
            file.close();
        }
        // Closing writes the archive's central directory, so the signature below can only be made
        // after it.
        zip.close();
        // The secret key lives only inside this lambda; the Package keeps the public half, which
        // is what the verifying cases need.
        const update::KeyPair key = update::make_key_pair().value();
        QFile file(made.path);
        file.open(QIODevice::ReadOnly);
        made.signature = update::sign_package(file, key.secret_key).value();
        made.public_key = key.public_key;
        return made;
    }();
    return p;
}

void BM_verify_unpack(benchmark::State &state)
{
    Package &p = package();
    for (auto _ : state) {
        // Making and deleting the output folder stays off the clock, and each iteration unpacks
        // into a new, empty folder.
        state.PauseTiming();
        QTemporaryDir out;
        state.ResumeTiming();
        QFile file(p.path);
        file.open(QIODevice::ReadOnly);
        // The checks run left to right and stop at the first failure, so nothing is unpacked from
        // a package that did not verify. The rewind makes unpacking start at the first byte,
        // wherever verifying left the handle.
        if (!update::verify_package(file, p.signature, p.public_key) || !file.seek(0)
            || update::unpack_package(file, out.path(), qint64(1) << 30).status != update::UnpackResult::Status::Done)
            state.SkipWithError("the package did not verify and unpack");
        state.PauseTiming();
        // Removed while the clock is paused; left to the destructor, deleting 1,000 files would be
        // counted in the iteration.
        out.remove();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_verify_unpack)->Unit(benchmark::kMillisecond)->Iterations(5);

// The two halves on their own, to see where the time goes.
void BM_verify_only(benchmark::State &state)
{
    Package &p = package();
    for (auto _ : state) {
        QFile file(p.path);
        file.open(QIODevice::ReadOnly);
        if (!update::verify_package(file, p.signature, p.public_key))
            state.SkipWithError("the package did not verify");
    }
}
BENCHMARK(BM_verify_only)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_unpack_only(benchmark::State &state)
{
    Package &p = package();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir out;
        state.ResumeTiming();
        QFile file(p.path);
        file.open(QIODevice::ReadOnly);
        if (update::unpack_package(file, out.path(), qint64(1) << 30).status != update::UnpackResult::Status::Done)
            state.SkipWithError("the package did not unpack");
        state.PauseTiming();
        out.remove();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_unpack_only)->Unit(benchmark::kMillisecond)->Iterations(5);

// The baseline of the ratio: it unpacks the same archive with no signature check.
void BM_extract_dir(benchmark::State &state)
{
    Package &p = package();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir out;
        state.ResumeTiming();
        if (JlCompress::extractDir(p.path, out.path()).size() != kFiles)
            state.SkipWithError("extractDir did not extract every file");
        state.PauseTiming();
        out.remove();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_extract_dir)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    package(); // built before any case is timed
    const bench::FigureReporter &reporter = bench::run_all(argc, argv);
    // seconds() looks a case up by its function name, so these strings must follow any renaming. A
    // case left out by a benchmark filter reads as 0.
    const double ours = reporter.seconds("BM_verify_unpack");
    const double baseline = reporter.seconds("BM_extract_dir");
    bench::figure("update_verify_unpack_100mb_ms", ours * 1000.0, "ms");
    // Skips the ratio when the baseline did not run, which would divide by zero. A value below 1
    // means verifying and unpacking together beat the plain extraction.
    if (baseline > 0)
        bench::figure("update_verify_unpack_vs_extractdir", ours / baseline, "ratio");
    return 0;
}
