// Runs a fuzz target without libFuzzer, so every build's tests exercise it:
// first the inputs that once crashed readers (nesting far past any stack, an
// empty file, a lone quote), then the seed files named on the command line,
// then a fixed sequence of mutations of all of them for at most a couple of
// seconds. The sequence is seeded, so a failure repeats on the next run.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr std::size_t deep = 100'000;
constexpr int max_mutations = 20'000;
constexpr auto mutation_budget = std::chrono::seconds(2);

std::string repeated(std::string_view open, std::size_t times, std::string_view tail = {})
{
    std::string out;
    out.reserve(open.size() * times + tail.size());
    for (std::size_t i = 0; i < times; ++i)
        out += open;
    out += tail;
    return out;
}

std::vector<std::string> hostile_inputs()
{
    return {
        "",
        "\"",
        "{",
        "null",
        "[]",
        "{}",
        repeated("[", deep),
        repeated("[", deep, repeated("]", deep)),
        repeated("{\"a\":", deep, "1"),
        repeated("{\"a\":[", deep / 2),
        // Nesting the way a TOML or wire reader would meet it.
        "a = " + repeated("[", deep),
        "a = " + repeated("{ b = ", deep),
        std::string(deep, '\0'),
    };
}

bool read_seed(const std::filesystem::path& path, std::vector<std::string>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void run(const std::string& input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

std::string mutate(std::string input, std::mt19937& random)
{
    static constexpr std::string_view tokens[] = {"[", "]", "{", "}", "\"", ",", ":", "\\u0000", "-1",
                                                  "1e999", "null", "true", "\xff", "\n"};
    auto pick = [&](std::size_t bound) { return bound == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random); };
    switch (pick(5)) {
    case 0:  // flip a byte
        if (!input.empty())
            input[pick(input.size())] ^= static_cast<char>(1 + pick(255));
        break;
    case 1:  // insert a token
        input.insert(pick(input.size() + 1), tokens[pick(std::size(tokens))]);
        break;
    case 2:  // cut the tail
        input.resize(pick(input.size() + 1));
        break;
    case 3: {  // drop a span
        auto at = pick(input.size() + 1);
        input.erase(at, pick(input.size() - at + 1));
        break;
    }
    default: {  // repeat a span
        auto at = pick(input.size() + 1);
        auto length = pick(std::min<std::size_t>(input.size() - at, 64) + 1);
        input.insert(at, input.substr(at, length));
        break;
    }
    }
    return input;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> inputs = hostile_inputs();
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path path = argv[i];
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(path, error))
                if (entry.is_regular_file())
                    read_seed(entry.path(), inputs);
        } else if (!read_seed(path, inputs)) {
            std::fprintf(stderr, "cannot read the seed %s\n", argv[i]);
            return 2;
        }
    }
    for (const auto& input : inputs)
        run(input);

    // Mutate the small inputs only: the deep ones have done their job.
    std::vector<std::string> small;
    for (auto& input : inputs)
        if (input.size() < 64 * 1024)
            small.push_back(std::move(input));
    std::mt19937 random(20261215);
    auto until = std::chrono::steady_clock::now() + mutation_budget;
    int done = 0;
    for (; done < max_mutations && std::chrono::steady_clock::now() < until; ++done) {
        auto& base = small[std::uniform_int_distribution<std::size_t>(0, small.size() - 1)(random)];
        auto mutated = mutate(base, random);
        run(mutated);
        if (mutated.size() < 4096 && done % 4 == 0)
            base = std::move(mutated);  // walk further from the seed now and then
    }
    std::printf("%zu inputs and %d mutations ran\n", inputs.size(), done);
    return 0;
}
