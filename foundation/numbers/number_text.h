// Number-text checks used by the capacity and big-number code until the text
// utilities provide them.
#ifndef CLIRT_FOUNDATION_NUMBERS_NUMBER_TEXT_H
#define CLIRT_FOUNDATION_NUMBERS_NUMBER_TEXT_H

namespace clirt {
namespace numbers {

bool numText(const char* text, char end, bool allowPoint);

}  // namespace numbers
}  // namespace clirt

#endif
