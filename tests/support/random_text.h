// Random texts over a few chosen bytes, for tests that compare a function
// with its definition on many inputs: few distinct bytes make the repeats,
// overlaps and near matches that the cases worth testing hold.
#ifndef CLIRT_TESTS_SUPPORT_RANDOM_TEXT_H
#define CLIRT_TESTS_SUPPORT_RANDOM_TEXT_H

#include <cstddef>
#include <random>
#include <string>

namespace clirt_test {

class RandomText {
 public:
  // The same seed gives the same texts, so a failure repeats.
  RandomText(std::string alphabet, unsigned int seed)
      : m_alphabet(std::move(alphabet)), m_rng(seed) {}

  // A text of 0 to most bytes of the alphabet.
  std::string operator()(std::size_t most) {
    std::string text(below(most + 1), ' ');
    for (char& c : text) {
      c = m_alphabet[below(m_alphabet.size())];
    }
    return text;
  }
  // A number from 0 to n - 1.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(m_rng() % n); }

 private:
  std::string m_alphabet;
  std::mt19937 m_rng;
};

}  // namespace clirt_test

#endif  // CLIRT_TESTS_SUPPORT_RANDOM_TEXT_H
