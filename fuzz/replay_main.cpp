// Runs a fuzz target once on every file of the corpora named on the command
// line, the way libFuzzer replays a corpus, without libFuzzer: so the
// normal sanitizer builds (and ctest) check every corpus on each run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Defined only by targets that set something up once.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<std::filesystem::path> inputsOf(const std::filesystem::path& corpus) {
    if (!std::filesystem::is_directory(corpus)) return {corpus};
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    std::size_t replayed = 0;
    for (int index = 1; index < argc; ++index) {
        for (const auto& input : inputsOf(argv[index])) {
            // A buffer of exactly the input's size, as libFuzzer gives, so
            // that a read past its end is caught.
            const std::size_t size = std::filesystem::file_size(input);
            auto bytes = std::make_unique<std::uint8_t[]>(size);
            std::ifstream file(input, std::ios::binary);
            if (!file.read(reinterpret_cast<char*>(bytes.get()),
                           static_cast<std::streamsize>(size))) {
                std::fprintf(stderr, "cannot read %s\n", input.c_str());
                return 1;
            }
            std::fprintf(stderr, "replaying %s\n", input.c_str());
            LLVMFuzzerTestOneInput(bytes.get(), size);
            ++replayed;
        }
    }
    // An empty or mistyped corpus must not pass as a replay.
    if (replayed == 0) {
        std::fprintf(stderr, "no inputs found\n");
        return 1;
    }
    std::fprintf(stderr, "%zu inputs replayed\n", replayed);
    return 0;
}
