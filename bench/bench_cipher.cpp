// Catalogue file speed: the Triple DES file cipher against OpenSSL's
// des-ede-ecb on the same 16 MiB, and loading a 10,000-engine catalogue.
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CipherStream.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

namespace {

constexpr qsizetype BufferSize = 16 * 1024 * 1024;

const TCatalogueKey& benchKey()
{
    static const TCatalogueKey key = CatalogueKey(QString::fromLatin1(DefaultCataloguePassphrase));
    return key;
}

const QByteArray& plainBuffer()
{
    static const QByteArray data = [] {
        QByteArray b(BufferSize, '\0');
        quint32 x = 2463534242u;
        for (char& c : b) {
            x ^= x << 13; x ^= x >> 17; x ^= x << 5;
            c = char(x);
        }
        return b;
    }();
    return data;
}

void runCipherStream(benchmark::State& state, bool encrypt)
{
    const TTripleDes cipher(benchKey().data());
    QByteArray input = encrypt ? plainBuffer() : EncryptCatalogueBytes(plainBuffer(), cipher);
    QByteArray output;
    output.reserve(input.size() + 8);
    for (auto _ : state) {
        QBuffer in(&input);
        in.open(QIODevice::ReadOnly);
        output.resize(0);
        QBuffer out(&output);
        out.open(QIODevice::WriteOnly);
        CipherStream(in, out, benchKey(), encrypt);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(state.iterations() * BufferSize);
}

void BM_CipherStreamEncrypt(benchmark::State& state) { runCipherStream(state, true); }
void BM_CipherStreamDecrypt(benchmark::State& state) { runCipherStream(state, false); }

void runOpenSsl(benchmark::State& state, bool encrypt)
{
    const QByteArray& input = plainBuffer();
    QByteArray output(input.size() + 16, '\0');
    const auto* key = benchKey().data();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0, m = 0;
        EVP_CipherInit_ex(ctx, EVP_des_ede_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(output.data()), &n,
                         reinterpret_cast<const unsigned char*>(input.constData()), int(input.size()));
        EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(output.data()) + n, &m);
        benchmark::DoNotOptimize(output.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(state.iterations() * BufferSize);
}

void BM_OpenSslDesEdeEcbEncrypt(benchmark::State& state) { runOpenSsl(state, true); }
void BM_OpenSslDesEdeEcbDecrypt(benchmark::State& state) { runOpenSsl(state, false); }

// 100 categories of 100 engines each, written as the program writes them.
QByteArray bigCatalogue()
{
    QByteArray xml = "<?xml version=\"1.0\"?><sites><section id=\"{39585A0C-E19C-4C1D-9180-07BBC8E894F4}\" "
                     "title=\"Search Engines\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">";
    for (int c = 0; c < 100; ++c) {
        xml += QStringLiteral("<section id=\"{00000000-0000-0000-0000-%1}\" title=\"Category %2\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">")
                   .arg(c, 12, 10, QChar(u'0')).arg(c).toUtf8();
        for (int s = 0; s < 100; ++s) {
            const int n = c * 100 + s;
            xml += QStringLiteral("<site id=\"{11111111-0000-0000-0000-%1}\" title=\"Engine %2\" autoselect=\"%3\" post=\"\" "
                                  "other=\"\" link=\"\">http://engine%2.example.com/search?hl=en&amp;q=seekTerm</site>")
                       .arg(n, 12, 10, QChar(u'0')).arg(n).arg(n % 3 ? u'T' : u'F').toUtf8();
        }
        xml += "</section>";
    }
    xml += "</section></sites>";
    return xml;
}

void BM_Load10000Engines(benchmark::State& state)
{
    QTemporaryDir dir;
    const TTripleDes cipher(benchKey().data());
    {
        QFile f(dir.filePath(SitesFileName));
        f.open(QIODevice::WriteOnly);
        f.write(EncryptCatalogueBytes(bigCatalogue(), cipher));
    }
    TCatalogueFiles files;
    files.Open(dir.path(), QString::fromLatin1(DefaultCataloguePassphrase));
    QTreeWidget tree;
    for (auto _ : state) {
        files.Load(&tree);
        state.PauseTiming();
        if (files.SitesState() != TCatalogueFileState::Loaded) state.SkipWithError("catalogue did not load");
        tree.clear();
        state.ResumeTiming();
    }
    state.counters["file_bytes"] = double(QFileInfo(dir.filePath(SitesFileName)).size());
}

} // namespace

BENCHMARK(BM_CipherStreamEncrypt)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenSslDesEdeEcbEncrypt)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CipherStreamDecrypt)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenSslDesEdeEcbDecrypt)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Load10000Engines)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
