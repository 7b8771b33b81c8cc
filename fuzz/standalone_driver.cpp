// Runs a libFuzzer target without libFuzzer (for compilers that have none): every file of the
// corpus folders, then random mutations of them (byte changes, insertions, deletions, splices and
// words of the dictionary) until the time is up.
//
//   fuzz_replay_script [--seconds N] [--seed N] [--dict FILE] CORPUS_DIR...

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Words of a libFuzzer dictionary: lines like  name="text"  (with \" and \\ escapes).
std::vector<std::string> readDictionary(const std::filesystem::path& path) {
  std::vector<std::string> words;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::size_t open = line.find('"');
    std::size_t close = line.rfind('"');
    if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) continue;
    std::string word;
    for (std::size_t i = open + 1; i < close; ++i) {
      if (line[i] == '\\' && i + 3 < close && line[i + 1] == 'x') {
        word += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
        i += 3;
        continue;
      }
      if (line[i] == '\\' && i + 1 < close) ++i;
      word += line[i];
    }
    words.push_back(word);
  }
  return words;
}

void run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

std::string mutate(std::string s, const std::vector<std::string>& corpus,
                   const std::vector<std::string>& words, std::mt19937_64& rng) {
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
  int steps = 1 + static_cast<int>(pick(4));
  for (int i = 0; i < steps; ++i) {
    switch (pick(6)) {
      case 0:  // change a byte
        if (!s.empty()) s[pick(s.size())] = static_cast<char>(rng());
        break;
      case 1:  // insert a byte
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(pick(s.size() + 1)),
                 static_cast<char>(rng()));
        break;
      case 2:  // delete a run of bytes
        if (!s.empty()) {
          std::size_t at = pick(s.size());
          s.erase(at, 1 + pick(std::min<std::size_t>(16, s.size() - at)));
        }
        break;
      case 3:  // insert a dictionary word
        if (!words.empty()) s.insert(pick(s.size() + 1), words[pick(words.size())]);
        break;
      case 4: {  // splice in a piece of another input
        const std::string& other = corpus[pick(corpus.size())];
        if (!other.empty()) {
          std::size_t from = pick(other.size());
          s.insert(pick(s.size() + 1), other.substr(from, 1 + pick(other.size() - from)));
        }
        break;
      }
      case 5:  // duplicate a line
        if (!s.empty()) {
          std::size_t start = s.rfind('\n', pick(s.size()));
          start = start == std::string::npos ? 0 : start + 1;
          std::size_t end = s.find('\n', start);
          end = end == std::string::npos ? s.size() : end + 1;
          s.insert(end, s.substr(start, end - start));
        }
        break;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3;
  std::uint64_t seed = 1;
  std::vector<std::string> words;
  std::vector<std::string> corpus;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--dict" && i + 1 < argc) {
      words = readDictionary(argv[++i]);
    } else {
      for (const auto& entry : std::filesystem::directory_iterator(arg))
        if (entry.is_regular_file()) corpus.push_back(readAll(entry.path()));
    }
  }
  if (corpus.empty()) corpus.emplace_back();
  for (const std::string& input : corpus) run(input);

  std::mt19937_64 rng(seed);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long long runs = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    std::string input = mutate(corpus[rng() % corpus.size()], corpus, words, rng);
    run(input);
    ++runs;
    // Some mutations join the corpus, so that later ones go deeper.
    if (runs % 64 == 0 && corpus.size() < 4096) corpus.push_back(std::move(input));
  }
  std::printf("fuzz: %zu corpus inputs and %lld mutations, no failure\n", corpus.size(), runs);
  return 0;
}
