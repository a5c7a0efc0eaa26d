// Runs a fuzz target without libFuzzer: a fixed number of inputs from a seeded generator
// (random bytes, random printable text, and both mixed with the characters parsers care
// about), or the files named on the command line. A crash or a sanitizer report fails the run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize);

namespace {

std::vector<uint8_t> MakeInput(std::mt19937& rng) {
  static const char kSpecial[] = "[]=;\n\r \t0x9FfAa-+#\"\\";
  std::uniform_int_distribution<int> kind(0, 2);
  std::uniform_int_distribution<size_t> length(0, 600);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<uint8_t> input(length(rng));
  const int nKind = kind(rng);
  for (uint8_t& b : input) {
    int r = byte(rng);
    if (nKind == 1 || (nKind == 2 && r < 128)) {
      b = static_cast<uint8_t>(kSpecial[static_cast<size_t>(r) % (sizeof kSpecial - 1)]);
    } else if (nKind == 2 && r < 192) {
      b = static_cast<uint8_t>(0x20 + r % 95);
    } else {
      b = static_cast<uint8_t>(byte(rng));
    }
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::atoi(argv[1]) == 0) {
    for (int i = 1; i < argc; ++i) {
      std::ifstream in(argv[i], std::ios::binary);
      std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("fuzz: %d files run\n", argc - 1);
    return 0;
  }
  const long nRuns = argc > 1 ? std::atol(argv[1]) : 10000;
  std::mt19937 rng(0x7140);
  for (long i = 0; i < nRuns; ++i) {
    std::vector<uint8_t> input = MakeInput(rng);
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("fuzz: %ld inputs run\n", nRuns);
  return 0;
}
