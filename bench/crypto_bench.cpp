// Password decryption against direct OpenSSL peers doing the same work,
// measured in the same run: AES recovery from a hex text (block-wise feed
// and hex reading versus one EVP call), and raw RSA-2048 decryption (key
// texts parsed on every call versus a key built once).
#include <clirt/password_crypto.h>

#include <benchmark/benchmark.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

const std::string kKey(32, 'k');
const std::string kIv(16, 'i');

std::string evpEncrypt(const std::string& plain) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::string out(plain.size() + 16, '\0');
  int body = 0;
  int tail = 0;
  auto* o = reinterpret_cast<unsigned char*>(&out[0]);
  EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr,
                     reinterpret_cast<const unsigned char*>(kKey.data()),
                     reinterpret_cast<const unsigned char*>(kIv.data()));
  EVP_EncryptUpdate(ctx, o, &body, reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx, o + body, &tail);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(body + tail));
  return out;
}

std::string hexOf(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 0x0F];
  }
  return hex;
}

void BM_DecryptPSW(benchmark::State& state) {
  std::map<std::string, std::string> material = {
      {"PWDKEY", kKey}, {"PWDIV", kIv}, {"PWDSTR", hexOf(evpEncrypt("Admin@Storage#2024"))}};
  std::string out;
  for (auto _ : state) {
    PKBEncryption::decryptPSW(out, material.find("PWDKEY"), material.find("PWDIV"),
                              material.find("PWDSTR"));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_DecryptPSW);

void BM_EvpPeer_DecryptHex(benchmark::State& state) {
  const std::string hex = hexOf(evpEncrypt("Admin@Storage#2024"));
  std::string out;
  for (auto _ : state) {
    std::string raw(hex.size() / 2, '\0');
    for (size_t i = 0; i < raw.size(); ++i) {
      raw[i] = static_cast<char>(std::strtol(hex.substr(2 * i, 2).c_str(), nullptr, 16));
    }
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::string plain(raw.size() + 16, '\0');
    int body = 0;
    int tail = 0;
    auto* p = reinterpret_cast<unsigned char*>(&plain[0]);
    EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(kKey.data()),
                       reinterpret_cast<const unsigned char*>(kIv.data()));
    EVP_DecryptUpdate(ctx, p, &body, reinterpret_cast<const unsigned char*>(raw.data()),
                      static_cast<int>(raw.size()));
    EVP_DecryptFinal_ex(ctx, p + body, &tail);
    EVP_CIPHER_CTX_free(ctx);
    plain.resize(static_cast<size_t>(body + tail));
    out = plain;
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_EvpPeer_DecryptHex);

// A key of only n, e and d, as the exported texts give it (no CRT factors).
EVP_PKEY* keyWithoutFactors(EVP_PKEY* full) {
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  BIGNUM* d = nullptr;
  EVP_PKEY_get_bn_param(full, OSSL_PKEY_PARAM_RSA_N, &n);
  EVP_PKEY_get_bn_param(full, OSSL_PKEY_PARAM_RSA_E, &e);
  EVP_PKEY_get_bn_param(full, OSSL_PKEY_PARAM_RSA_D, &d);
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_D, d);
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* key = nullptr;
  EVP_PKEY_fromdata_init(ctx);
  EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_KEYPAIR, params);
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  BN_free(n);
  BN_free(e);
  BN_clear_free(d);
  return key;
}

struct RsaFixture {
  EVP_PKEY* pkey = nullptr;
  EVP_PKEY* plainKey = nullptr;
  std::string cipher;

  RsaFixture() {
    pkey = EVP_RSA_gen(2048);
    for (auto param : {std::make_pair(OSSL_PKEY_PARAM_RSA_N, MODULUS_2048),
                       std::make_pair(OSSL_PKEY_PARAM_RSA_D, PRIVATE_EXPONENT_2048)}) {
      BIGNUM* bn = nullptr;
      EVP_PKEY_get_bn_param(pkey, param.first, &bn);
      char* hex = BN_bn2hex(bn);
      std::strncpy(param.second, hex, 512);
      OPENSSL_free(hex);
      BN_clear_free(bn);
    }
    std::string password = "Admin@Storage#2024";
    std::string modulus = MODULUS_2048;
    cipher = CRSAEncryption::encryptPassword2048(password, modulus);
    plainKey = keyWithoutFactors(pkey);
  }
  ~RsaFixture() {
    EVP_PKEY_free(pkey);
    EVP_PKEY_free(plainKey);
  }
};

RsaFixture& rsaFixture() {
  static RsaFixture fixture;
  return fixture;
}

void BM_RSA_Decrypt2048(benchmark::State& state) {
  RsaFixture& f = rsaFixture();
  std::string out;
  for (auto _ : state) {
    CRSAEncryption::RSA_Decrypt2048(f.cipher.c_str(), out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RSA_Decrypt2048);

// Peer: a key built once; arg 0 with the CRT factors, 1 with n, e, d only.
void BM_EvpPeer_RawRsaDecrypt(benchmark::State& state) {
  RsaFixture& f = rsaFixture();
  unsigned char in[256];
  CRSAEncryption::RSA_HexStr2Bytes(f.cipher.c_str(), in);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(state.range(0) == 0 ? f.pkey : f.plainKey, nullptr);
  EVP_PKEY_decrypt_init(ctx);
  EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING);
  std::string out;
  for (auto _ : state) {
    unsigned char plain[256];
    size_t len = sizeof plain;
    if (EVP_PKEY_decrypt(ctx, plain, &len, in, sizeof in) != 1) {
      state.SkipWithError("peer decryption failed");
      break;
    }
    out.assign(reinterpret_cast<char*>(plain), strnlen(reinterpret_cast<char*>(plain), len));
    benchmark::DoNotOptimize(out);
  }
  EVP_PKEY_CTX_free(ctx);
}
BENCHMARK(BM_EvpPeer_RawRsaDecrypt)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
