// Parse-and-evaluate cost of one host condition, each call from its text,
// against Lua 5.4 and muparser in the same run; lexing throughput; and how a
// statement list of chained assignments scales with its length.
#include <clirt/interpreter.h>

#include "interpreter/lexer.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <muParser.h>

#include <string>
#include <vector>

namespace {

const char kCondition[] = "state == \"normal\" && cap > 1024 * 1024";
const char kLuaCondition[] = "return state == \"normal\" and cap > 1024 * 1024";
const char kNumericPart[] = "cap > 1024 * 1024";
constexpr int kHostEntries = 32;

// A host table of 32 entries: the two the condition reads and 30 others.
struct HostTable {
  HostTable() {
    names.reserve(kHostEntries);
    values.reserve(kHostEntries);
    for (int i = 0; i < kHostEntries - 2; ++i) {
      names.push_back("filler_" + std::to_string(i));
      values.emplace_back(SI_T_INT, std::to_string(i));
    }
    names.push_back("state");
    values.emplace_back("normal");
    names.push_back("cap");
    values.emplace_back(SI_T_INT, "2097152");
    for (int i = 0; i < kHostEntries; ++i) {
      entries.push_back({names[i].c_str(), &values[i]});
    }
  }
  std::vector<std::string> names;
  std::vector<CValue_SI> values;
  std::vector<SymtableEntry> entries;
};

void BM_Interpreter(benchmark::State& state) {
  HostTable host;
  CInterpreter_SI interp(host.entries.data(), kHostEntries);
  const std::string text = kCondition;
  CValue_SI result;
  for (auto _ : state) {
    if (interp.eval(text, result) != 0 || !result.asBool()) {
      state.SkipWithError("condition failed");
      break;
    }
  }
}
BENCHMARK(BM_Interpreter);

void BM_Lua(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  for (int i = 0; i < kHostEntries - 2; ++i) {
    lua_pushinteger(L, i);
    lua_setglobal(L, ("filler_" + std::to_string(i)).c_str());
  }
  lua_pushstring(L, "normal");
  lua_setglobal(L, "state");
  lua_pushinteger(L, 2097152);
  lua_setglobal(L, "cap");
  for (auto _ : state) {
    if (luaL_loadstring(L, kLuaCondition) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK ||
        !lua_toboolean(L, -1)) {
      state.SkipWithError("lua failed");
      break;
    }
    lua_pop(L, 1);
  }
  lua_close(L);
}
BENCHMARK(BM_Lua);

void BM_MuParserNumericPart(benchmark::State& state) {
  std::vector<double> vars(kHostEntries);
  mu::Parser parser;
  for (int i = 0; i < kHostEntries - 2; ++i) {
    vars[i] = i;
    parser.DefineVar("filler_" + std::to_string(i), &vars[i]);
  }
  vars[kHostEntries - 1] = 2097152;
  parser.DefineVar("cap", &vars[kHostEntries - 1]);
  try {
    for (auto _ : state) {
      parser.SetExpr(kNumericPart);
      if (parser.Eval() == 0) {
        state.SkipWithError("muparser failed");
        break;
      }
    }
  } catch (const mu::Parser::exception_type& e) {
    state.SkipWithError(e.GetMsg().c_str());
  }
}
BENCHMARK(BM_MuParserNumericPart);

void BM_LexStatementList(benchmark::State& state) {
  std::string text;
  while (text.size() < 64 * 1024) {
    text += "total = used_cap + 12 * (free - 3.5); name = \"pool \\\"a\\\"\\n\"; "
            "ok = !(total >= 1024 && name != \"\") || x <= -1;\n";
  }
  for (auto _ : state) {
    CLexParser lexer(text);
    CToken_SI tok;
    std::size_t count = 0;
    while (lexer.getToken(tok) == 0 && tok.type() != TKEndSi) {
      ++count;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LexStatementList);

// "v1 = v0 + 1; v2 = v1 + 1; ..." with range(0) statements: each reads the
// variable the one before created.
void BM_ChainedAssignments(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::string text = "v0 = 0;";
  for (int i = 1; i <= count; ++i) {
    text += " v" + std::to_string(i) + " = v" + std::to_string(i - 1) + " + 1;";
  }
  CInterpreter_SI interp;
  CValue_SI result;
  for (auto _ : state) {
    if (interp.eval(text, result) != 0 || result.asInt() != count) {
      state.SkipWithError("statement list failed");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_ChainedAssignments)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
