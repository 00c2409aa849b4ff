// References to user variables that an evaluation holds besides its stacks:
// the arguments of the calls it is in, and the value of the statement before
// the one it runs. Each reads its variable in place instead of copying it,
// and stands for the value it read: before the variable changes, the
// reference takes that value.
#ifndef CLIRT_INTERPRETER_HELD_REFERENCES_H
#define CLIRT_INTERPRETER_HELD_REFERENCES_H

#include <clirt/interpreter.h>

#include <cstddef>
#include <unordered_map>
#include <vector>

class CHeldReferences_SI {
 public:
  CHeldReferences_SI() = default;
  CHeldReferences_SI(const CHeldReferences_SI&) = delete;
  CHeldReferences_SI& operator=(const CHeldReferences_SI&) = delete;

  // args[index] is a reference to a variable's stored value (the end of its
  // chain); it becomes a copy of that value before the value is replaced or
  // appended to. args must keep the element until release().
  void watch(std::vector<CValue_SI>& args, std::size_t index);
  // The watches taken so far, for release().
  std::size_t mark() const { return m_watches.size(); }
  // Forgets the watches taken since mark, newest first.
  void release(std::size_t mark);

  // value is a reference to a variable's stored value: it takes the old
  // value when that is replaced; an append keeps what it read as the start
  // of the text. value must stay until unkeep().
  void keep(CValue_SI& value);
  void unkeep();
  // The kept value becomes a copy of what it stands for.
  void settleKept();

  // The bytes that changing target would copy or keep besides its new
  // text, for the budget check before the change.
  std::size_t changeCost(const CValue_SI& target, bool replacing) const;
  // Settles what reads target before it is replaced (its value may move to
  // the kept value) or appended to.
  void beforeChange(CValue_SI& target, bool replacing);

  // The bytes of the copies and of the old value settled references hold.
  std::size_t bytes() const { return m_bytes; }
  void clear() noexcept;

 private:
  struct Watch {
    std::vector<CValue_SI>* args;
    std::size_t index;
    const CValue_SI* target;  // null once the argument is a copy
    std::size_t copied;       // the bytes of that copy
  };

  std::vector<Watch> m_watches;
  // The watches still reading each target, oldest first.
  std::unordered_map<const CValue_SI*, std::vector<std::size_t>> m_readers;
  CValue_SI* m_kept = nullptr;  // null once settled
  std::size_t m_keptLength = 0;
  std::size_t m_keptBytes = 0;  // of the old value it took
  std::size_t m_bytes = 0;
};

#endif  // CLIRT_INTERPRETER_HELD_REFERENCES_H
