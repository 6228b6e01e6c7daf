// Speed of the WordWise preview against a plain greedy word wrap of the same
// text, for justified documents of 8 KB to 64 KB.
//
//   build/bench/wordwise_bench
//
// WordWisePreview/N: the whole preview of an N-byte document (justified, with
// underline and bold, paged) into a sink that only counts what it is given.
// GreedyWrap/N: the same bytes wrapped at 70 columns into a string, nothing else.
#include <benchmark/benchmark.h>

#include <string>

#include "viewer/wordwise_preview.h"

namespace {

class CountingSink final : public viewer::ViewSink {
public:
    void ShowData(std::string_view chunk) override { bytes += chunk.size(), ++calls; }
    bool Open() const override { return true; }
    void SetTitle(const std::string&) override {}
    void SetName(const std::string&) override {}
    std::size_t bytes = 0, calls = 0;
};

// Paragraphs of ordinary prose with a few styled words, after a justification
// command, cut to exactly n bytes.
std::vector<std::uint8_t> Document(std::size_t n) {
    const std::string paragraph =
        "The disc holds letters, reports and notes written over many years; each one is kept as it was typed, "
        "with its own margins and its own \x02US\x07underlined\x02UE\x07 and \x02" "DS\x07" "bold\x02" "DE\x07 words, "
        "and every line is filled out to the right margin so that the page looks as it did when it was printed.\r";
    std::vector<std::uint8_t> doc;
    const std::string head = "\x02JO\x07\x02LL70\x07";
    doc.insert(doc.end(), head.begin(), head.end());
    while (doc.size() < n) doc.insert(doc.end(), paragraph.begin(), paragraph.end());
    doc.resize(n);
    return doc;
}

void WordWisePreview(benchmark::State& state) {
    viewer::ViewSubject subject;
    subject.name = "LETTER";
    subject.load = subject.exec = 0xFFFFFFFFu;
    subject.bytes = Document(static_cast<std::size_t>(state.range(0)));
    CountingSink sink;
    for (auto _ : state) {
        viewer::ShowWordwise(subject, sink);
        benchmark::DoNotOptimize(sink.bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    state.counters["sink_calls"] = static_cast<double>(sink.calls) / static_cast<double>(state.iterations());
}
BENCHMARK(WordWisePreview)->RangeMultiplier(2)->Range(8 << 10, 64 << 10)->Unit(benchmark::kMicrosecond);

void GreedyWrap(benchmark::State& state) {
    const std::vector<std::uint8_t> doc = Document(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string out, line, word;
        out.reserve(doc.size() * 2);
        for (std::uint8_t b : doc) {
            if (b == ' ' || b == '\r') {
                if (line.size() + 1 + word.size() > 70) {
                    out += line;
                    out += '\r';
                    line.clear();
                }
                if (!line.empty()) line += ' ';
                line += word;
                word.clear();
                if (b == '\r') {
                    out += line;
                    out += '\r';
                    line.clear();
                }
            } else {
                word += static_cast<char>(b);
            }
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(GreedyWrap)->RangeMultiplier(2)->Range(8 << 10, 64 << 10)->Unit(benchmark::kMicrosecond);

}  // namespace
