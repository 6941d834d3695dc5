// A pane seeds a fresh form document with a couple of hundred puts each time
// it is built; heads are asked for only when an action is dispatched.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "collab_doc/document.hpp"

namespace {

constexpr int seed_puts = 200;

// The keys are built on the first call and kept for the life of the program, so later iterations
// reuse them and the returned reference stays valid.
const std::vector<std::string>& seed_keys()
{
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out;
        for (int i = 0; i < seed_puts; ++i)
            out.push_back("section.field" + std::to_string(i) + ".edit");
        return out;
    }();
    return keys;
}

void seed(collab_doc::Document& doc)
{
    const auto& keys = seed_keys();
    for (int i = 0; i < seed_puts; ++i) {
        // Even positions get a boolean and odd ones a string: 100 of each over 200 puts.
        collab_doc::ScalarValue value = i % 2 == 0 ? collab_doc::ScalarValue(false)
                                                   : collab_doc::ScalarValue(std::string("a value"));
        // A refusal stops the run, so no figure comes from a partly filled document.
        if (!doc.put(collab_doc::ROOT, keys[static_cast<std::size_t>(i)], std::move(value)))
            vesk::panic("seed put refused");
    }
}

void BM_SeedPuts(benchmark::State& state)
{
    for (auto _ : state) {
        // Declared inside the loop, so each iteration seeds an empty document and its construction
        // and destruction are timed too.
        collab_doc::Document doc;
        seed(doc);
        benchmark::DoNotOptimize(doc);
    }
    // Items are puts: 50 iterations report 10,000.
    state.SetItemsProcessed(state.iterations() * seed_puts);
}
BENCHMARK(BM_SeedPuts)->Unit(benchmark::kMicrosecond);

void BM_SeedPutsThenHeads(benchmark::State& state)
{
    for (auto _ : state) {
        collab_doc::Document doc;
        seed(doc);
        auto heads = doc.get_heads();
        benchmark::DoNotOptimize(heads);
    }
    // Still counts puts alone, so the cost of get_heads shows as a lower rate than in BM_SeedPuts.
    state.SetItemsProcessed(state.iterations() * seed_puts);
}
BENCHMARK(BM_SeedPutsThenHeads)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
