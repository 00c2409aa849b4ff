// The function base of operators and built-in functions, and the operators
// of the expression language. Operators never change their operands.
#ifndef CLIRT_INTERPRETER_OPERATORS_H
#define CLIRT_INTERPRETER_OPERATORS_H

#include <clirt/interpreter.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

class CExperssion_impl_SI;
class CBinaryOperator_SI;
class CUnaryOperator_SI;

class CFunction_SI : public CValue_SI {
 public:
  CFunction_SI();
  explicit CFunction_SI(int n);

  CFunction_SI* asFunction() override { return this; }
  ~CFunction_SI() override;
  virtual CValue_SI invoke(std::vector<CValue_SI>& args) = 0;
  virtual CBinaryOperator_SI* asBinaryOperator() { return nullptr; }
  virtual CUnaryOperator_SI* asUnaryOperator() { return nullptr; }

  int param_size() const { return m_paramSize; }
  CExperssion_impl_SI* getExpressImpl() const { return m_expressImpl; }
  void updateExpressImpl(CExperssion_impl_SI* impl) { m_expressImpl = impl; }

 protected:
  int m_paramSize;
  CExperssion_impl_SI* m_expressImpl;
};

class CUnaryOperator_SI : public CFunction_SI {
 public:
  CUnaryOperator_SI* asUnaryOperator() override { return this; }
  CValue_SI calc(const CValue_SI& v);
  // The same for an operand the caller no longer needs.
  CValue_SI calc(CValue_SI&& v);
};

class CBinaryOperator_SI : public CFunction_SI {
 public:
  CBinaryOperator_SI* asBinaryOperator() override { return this; }
  // Any std::exception of invoke comes back as " CBinaryOperator exception. "
  // followed by its text.
  CValue_SI calc(CValue_SI& a, CValue_SI& b);
  // The same for operands the caller no longer needs.
  CValue_SI calc(CValue_SI&& a, CValue_SI&& b);
};

class CUOp_Negate_SI : public CUnaryOperator_SI {
 public:
  CValue_SI invoke(std::vector<CValue_SI>& args) override;
};

class CUOp_Not_SI : public CUnaryOperator_SI {
 public:
  CValue_SI invoke(std::vector<CValue_SI>& args) override;
};

class CBOpAdd_SI : public CBinaryOperator_SI {
 public:
  CValue_SI invoke(std::vector<CValue_SI>& args) override;
};

class CModulesOP_SI : public CBinaryOperator_SI {
 public:
  CValue_SI invoke(std::vector<CValue_SI>& args) override;
};

class CEqultOP_SI : public CBinaryOperator_SI {
 public:
  CValue_SI invoke(std::vector<CValue_SI>& args) override;
};

class CNotEqualOP_SI : public CEqultOP_SI {
 public:
  CValue_SI invoke(std::vector<CValue_SI>& args) override;
};

namespace clirt {
namespace interp {

// Integer arithmetic wraps around in 64-bit two's complement: it runs in
// unsigned arithmetic, and division is guarded before it can trap.
inline long long applyInt(std::minus<long long>, long long a, long long b) {
  return static_cast<long long>(static_cast<unsigned long long>(a) -
                                static_cast<unsigned long long>(b));
}
inline long long applyInt(std::multiplies<long long>, long long a, long long b) {
  return static_cast<long long>(static_cast<unsigned long long>(a) *
                                static_cast<unsigned long long>(b));
}
inline long long applyInt(std::divides<long long>, long long a, long long b) {
  if (b == 0) {
    return 0;
  }
  if (b == -1 && a == std::numeric_limits<long long>::min()) {
    return a;
  }
  return a / b;
}
template <typename L>
auto applyInt(L op, long long a, long long b) -> decltype(op(a, b)) {
  return op(a, b);
}

inline unsigned long long applyUint(std::divides<unsigned long long>, unsigned long long a,
                                    unsigned long long b) {
  return b == 0 ? 0 : a / b;
}
template <typename U>
auto applyUint(U op, unsigned long long a, unsigned long long b) -> decltype(op(a, b)) {
  return op(a, b);
}

}  // namespace interp
}  // namespace clirt

// "-", "*", "/" and the comparisons: null with a null or no numeric operand,
// else the double, int or uint form by the first type present in that order.
template <typename D, typename L, typename U>
class CArithmeticBinaryOp_Impl_SI : public CBinaryOperator_SI {
 public:
  CValue_SI invoke(std::vector<CValue_SI>& args) override {
    try {
      CValue_SI& a = args.at(0);
      CValue_SI& b = args.at(1);
      Type_SI ta = a.type();
      Type_SI tb = b.type();
      if (ta == SI_T_NULL || tb == SI_T_NULL) {
        return CValue_SI::SI_V_NULL;
      }
      if (ta == SI_T_DOUBLE || tb == SI_T_DOUBLE) {
        return CValue_SI(D()(a.asDouble(), b.asDouble()));
      }
      if (ta == SI_T_INT || tb == SI_T_INT) {
        return CValue_SI(clirt::interp::applyInt(L(), a.asInt(), b.asInt()));
      }
      if (ta == SI_T_UINT || tb == SI_T_UINT) {
        return CValue_SI(clirt::interp::applyUint(U(), a.asUint(), b.asUint()));
      }
      return CValue_SI::SI_V_NULL;
    } catch (const std::exception&) {
      throw std::runtime_error("BinaryOp not support type");
    }
  }
};

// "&&" and "||": both operands are always evaluated (no short-circuit).
template <typename F>
class CLogicBinaryOP_Impl_SI : public CBinaryOperator_SI {
 public:
  CValue_SI invoke(std::vector<CValue_SI>& args) override {
    bool a = args.at(0).asBool();
    bool b = args.at(1).asBool();
    return F()(a, b) ? CValue_SI::SI_V_TRUE : CValue_SI::SI_V_FALSE;
  }
};

#endif  // CLIRT_INTERPRETER_OPERATORS_H
