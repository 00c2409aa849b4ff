// DigestSHA256 of 1 MiB against OpenSSL's EVP_Digest on the same bytes.
#include <clirt/sha256.h>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>

namespace {

const std::string& mebibyte() {
  static const std::string data = [] {
    std::string d(1 << 20, '\0');
    for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<char>((i * 131 + 7) & 0xff);
    return d;
  }();
  return data;
}

void BM_DigestSHA256(benchmark::State& state) {
  const std::string& data = mebibyte();
  for (auto _ : state) {
    benchmark::DoNotOptimize(CCLI_SHA256::DigestSHA256(data));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
}

void BM_EVP_Digest(benchmark::State& state) {
  const std::string& data = mebibyte();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
}

BENCHMARK(BM_DigestSHA256);
BENCHMARK(BM_EVP_Digest);

}  // namespace

BENCHMARK_MAIN();
