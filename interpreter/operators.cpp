#include "interpreter/operators.h"

#include "interpreter/limits.h"
#include "interpreter/value_text.h"

#include <clirt/debug_kit.h>

#include <utility>

CFunction_SI::CFunction_SI() : CFunction_SI(-1) {}

CFunction_SI::CFunction_SI(int n)
    : CValue_SI(SI_T_FUNCTION, std::string()), m_paramSize(n), m_expressImpl(nullptr) {}

CFunction_SI::~CFunction_SI() = default;

CValue_SI CUnaryOperator_SI::calc(const CValue_SI& v) { return calc(CValue_SI(v)); }

CValue_SI CUnaryOperator_SI::calc(CValue_SI&& v) {
  std::vector<CValue_SI> args;
  args.push_back(std::move(v));
  return invoke(args);
}

// Copies both operands, so the caller's values survive the moves in the other overload.
CValue_SI CBinaryOperator_SI::calc(CValue_SI& a, CValue_SI& b) {
  return calc(CValue_SI(a), CValue_SI(b));
}

CValue_SI CBinaryOperator_SI::calc(CValue_SI&& a, CValue_SI&& b) {
  CZURDebugKitGuard guard(3, "calc");
  std::vector<CValue_SI> args;
  args.reserve(2);
  args.push_back(std::move(a));
  args.push_back(std::move(b));
  try {
    return invoke(args);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string(" CBinaryOperator exception. ") + e.what());
  }
}

CValue_SI CUOp_Negate_SI::invoke(std::vector<CValue_SI>& args) {
  CValue_SI& a = args.at(0);
  switch (a.type()) {
    case SI_T_DOUBLE:
      return CValue_SI(-a.asDouble());
    case SI_T_INT:
      return CValue_SI(static_cast<long long>(0ULL - static_cast<unsigned long long>(a.asInt())));
    case SI_T_UINT:
      return CValue_SI(static_cast<long long>(0ULL - a.asUint()));
    default:
      throw std::runtime_error("negate not support.");
  }
}

CValue_SI CUOp_Not_SI::invoke(std::vector<CValue_SI>& args) {
  return args.at(0).asBool() ? CValue_SI::SI_V_FALSE : CValue_SI::SI_V_TRUE;
}

CValue_SI CBOpAdd_SI::invoke(std::vector<CValue_SI>& args) {
  CValue_SI& a = args.at(0);
  CValue_SI& b = args.at(1);
  Type_SI ta = a.type();
  Type_SI tb = b.type();
  if (ta == SI_T_STRING && tb == SI_T_STRING) {
    const std::string& left = CValueText_SI::of(a);
    const std::string& right = CValueText_SI::of(b);
    if (left.size() + right.size() > clirt::interp::kMaxStringBytes) {
      throw std::runtime_error("string result too long");
    }
    std::string joined;
    if (a.isRef()) {
      // A named operand is copied once, into a text of the final size.
      joined.reserve(left.size() + right.size());
      joined += left;
    } else {
      // The left operand of a chain of "+" is the sum so far: its text grows
      // in place, so the chain costs linear time.
      joined = CValueText_SI::take(a);
    }
    joined += right;
    return CValue_SI(std::move(joined));
  }
  if (ta == SI_T_DOUBLE || tb == SI_T_DOUBLE) {
    return CValue_SI(a.asDouble() + b.asDouble());
  }
  if (ta == SI_T_INT || tb == SI_T_INT) {
    unsigned long long sum =
        static_cast<unsigned long long>(a.asInt()) + static_cast<unsigned long long>(b.asInt());
    return CValue_SI(static_cast<long long>(sum));
  }
  if (ta == SI_T_UINT || tb == SI_T_UINT) {
    return CValue_SI(a.asUint() + b.asUint());
  }
  throw std::runtime_error("add op not support type");
}

CValue_SI CModulesOP_SI::invoke(std::vector<CValue_SI>& args) {
  CValue_SI& a = args.at(0);
  CValue_SI& b = args.at(1);
  Type_SI ta = a.type();
  Type_SI tb = b.type();
  if (ta == SI_T_NULL || tb == SI_T_NULL) {
    return CValue_SI::SI_V_NULL;
  }
  if (ta == SI_T_INT && tb == SI_T_INT) {
    long long x = a.asInt();
    long long y = b.asInt();
    // Guarded: % by 0 and the smallest value % -1 would trap.
    if (y == 0) {
      // A zero divisor returns the left operand: 7 % 0 is 7. Otherwise the sign follows the left
      // operand, as in C++: -7 % 3 is -1.
      return CValue_SI(x);
    }
    if (y == -1) {
      return CValue_SI(0LL);
    }
    return CValue_SI(x % y);
  }
  if (ta == SI_T_UINT && tb == SI_T_UINT) {
    unsigned long long x = a.asUint();
    unsigned long long y = b.asUint();
    return CValue_SI(y == 0 ? x : x % y);
  }
  throw std::runtime_error("modulus op not support.");
}

CValue_SI CEqultOP_SI::invoke(std::vector<CValue_SI>& args) {
  CValue_SI& a = args.at(0);
  CValue_SI& b = args.at(1);
  Type_SI ta = a.type();
  Type_SI tb = b.type();
  if (ta == tb) {
    if (CValueText_SI::of(a) == CValueText_SI::of(b)) {
      return CValue_SI(true);
    }
    if (ta == SI_T_INT) {
      return CValue_SI(a.asInt() == b.asInt());
    }
    if (ta == SI_T_UINT) {
      return CValue_SI(a.asUint() == b.asUint());
    }
  }
  bool aNumber = ta == SI_T_INT || ta == SI_T_DOUBLE;
  bool bNumber = tb == SI_T_INT || tb == SI_T_DOUBLE;
  if (aNumber && bNumber) {
    return CValue_SI(a.asDouble() == b.asDouble());
  }
  return CValue_SI(false);
}

CValue_SI CNotEqualOP_SI::invoke(std::vector<CValue_SI>& args) {
  // The qualified name bypasses virtual dispatch; a plain invoke would call this override again
  // without end.
  return CValue_SI(!CEqultOP_SI::invoke(args).asBool());
}
